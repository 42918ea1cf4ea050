// The program on KDE's KWin nested in headless sway, as a user sees it: with a window open
// every pattern shows and keeps reaching the screen (KWin holds on to buffers it has shown
// then), and SIGTERM leaves KWin's own desktop showing again.
#include "program.h"
#include "support.h"

#include "support/program.h"
#include "win/backend.h"
#include "win/wayland/wayland.h"
#include "win/win.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

// Where the screen shows something else than the desktop's colour, grown by a few pixels
// (a window's shadow fades into the desktop).
std::vector<bool> NotDesktop(const win::Image& shot) {
  constexpr int kGrow = 3;
  std::vector<bool> mask(shot.pixels.size(), false);
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x) {
      if (shot.At(x, y) == wltest::kDesktopPixel) continue;
      for (int dy = -kGrow; dy <= kGrow; ++dy)
        for (int dx = -kGrow; dx <= kGrow; ++dx)
          if (shot.Contains(x + dx, y + dy)) mask[std::size_t(y + dy) * shot.width + x + dx] = true;
    }
  return mask;
}

// Pixels outside `mask` where `shot` is not the desktop's colour, or (with `other`) where
// the two shots differ.
int Outside(const std::vector<bool>& mask, const win::Image& shot, const win::Image* other = nullptr) {
  int n = 0;
  for (std::size_t i = 0; i < shot.pixels.size(); ++i) {
    if (mask[i]) continue;
    n += other ? shot.pixels[i] != other->pixels[i] : shot.pixels[i] != wltest::kDesktopPixel;
  }
  return n;
}

TEST(KWinDesktop, WithAWindowOpenEachPatternKeepsDrawingAndSigtermLeavesTheDesktop) {
  wltest::KWin kwin(kWidth, kHeight);
  ASSERT_TRUE(kwin.Running());
  ASSERT_GT(kwin.OpenTerminal(), 0);
  const win::Image before = kwin.Screenshot();
  const std::vector<bool> window = NotDesktop(before);
  ASSERT_GT(Outside(std::vector<bool>(window.size(), false), before), 10000) << "the terminal shows";

  for (const char* pattern : {"1", "2", "3", "4"}) {
    SCOPED_TRACE(std::string("pattern ") + pattern);
    wltest::Home home;
    std::vector<std::string> env = kwin.Env();
    for (const std::string& e : home.Env()) env.push_back(e);
    wltest::Program program({"--seed", "5", pattern}, env);
    EXPECT_TRUE(wltest::WaitFor([&] { return Outside(window, kwin.Screenshot()) > 200; }))
        << "the pattern shows; " << program.Stderr();
    // KWin with a window open held both buffers of the desktop a few seconds in, for good:
    // whether frames still come is asked well after that.
    std::this_thread::sleep_for(std::chrono::seconds(6));
    const win::Image then = kwin.Screenshot();
    EXPECT_TRUE(wltest::WaitFor([&] { return Outside(window, kwin.Screenshot(), &then) > 0; },
                                std::chrono::seconds(5)))
        << "the pattern still reaches the screen";
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0) << program.Stderr();
    EXPECT_TRUE(wltest::WaitFor([&] { return Outside(window, kwin.Screenshot()) == 0; }))
        << "nothing of the pattern or the icon is left";
  }
}

// KWin keeps the buffer it last composed until it composes again, and the one attached since
// until another replaces it: a frame whose damage lies wholly under a window is not composed,
// and both buffers stay held. The frames after it go out in another buffer all the same.
TEST(KWinDesktop, AFrameHiddenUnderAWindowDoesNotHoldUpTheNext) {
  wltest::KWin kwin(kWidth, kHeight);
  ASSERT_TRUE(kwin.Running());
  ASSERT_GT(kwin.OpenTerminal(), 0);
  const win::Image before = kwin.Screenshot();
  RECT window{kWidth, kHeight, 0, 0};
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (before.At(x, y) != wltest::kDesktopPixel) {
        window.left = std::min<LONG>(window.left, x), window.top = std::min<LONG>(window.top, y);
        window.right = std::max<LONG>(window.right, x + 1), window.bottom = std::max<LONG>(window.bottom, y + 1);
      }
  ASSERT_GT(window.right - window.left, 100);
  const POINT hidden{(window.left + window.right) / 2, (window.top + window.bottom) / 2};
  // Visible places: the desktop's top corners, away from the window and the icon.
  const POINT shown[] = {{10, 10}, {kWidth - 30, 10}};
  for (POINT at : shown) ASSERT_FALSE(at.x + 20 > window.left && at.x < window.right && at.y + 20 > window.top && at.y < window.bottom);

  test::ConfigFolder config;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  kwin.ExportEnv();
  std::string why;
  ASSERT_TRUE(win::wayland::Install(why)) << why;
  win::Backend& desktop = win::CurrentBackend();
  auto square = [&](POINT at, COLORREF color) {
    std::vector<win::raster::Span> spans;
    for (int y = at.y; y < at.y + 20; ++y) spans.push_back({y, at.x, at.x + 20});
    desktop.FillSpans(spans, color);
    desktop.FinishDrawing();
  };
  auto shows = [&](POINT at, std::uint32_t pixel) {
    return wltest::WaitFor([&] { return kwin.Screenshot().At(at.x + 10, at.y + 10) == pixel; }, std::chrono::seconds(5));
  };
  square(shown[0], RGB(200, 40, 40));
  EXPECT_TRUE(shows(shown[0], 0xFFC82828u));
  for (int i = 0; i < 4; ++i) square(hidden, RGB(40, 40 * i, 200));
  square(shown[1], RGB(40, 200, 40));
  EXPECT_TRUE(shows(shown[1], 0xFF28C828u)) << "the frame after the hidden ones reaches the screen";
  win::ResetLayer();
  unsetenv("QT_QPA_PLATFORM");
}

}  // namespace
