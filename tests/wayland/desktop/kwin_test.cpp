// The program on KDE's KWin nested in headless sway, as a user sees it: with a window open
// every pattern shows and keeps reaching the screen (KWin holds on to buffers it has shown
// then), windows are walls (KWin tells a script of ours), and SIGTERM leaves KWin's own
// desktop showing again.
#include "program.h"
#include "support.h"

#include "support/program.h"
#include "win/backend.h"
#include "win/drawing/objects.h"
#include "win/icon/icon_layout.h"
#include "win/messages/queue_internal.h"
#include "win/wayland/wayland.h"
#include "win/wayland/wayland_kwin_windows.h"
#include "win/win.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <thread>

#include <unistd.h>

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

// The box of what is not the desktop's colour: a window with its shadow.
RECT NotDesktopBox(const win::Image& shot) {
  RECT box{shot.width, shot.height, 0, 0};
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x)
      if (shot.At(x, y) != wltest::kDesktopPixel) {
        box.left = std::min<LONG>(box.left, x), box.top = std::min<LONG>(box.top, y);
        box.right = std::max<LONG>(box.right, x + 1), box.bottom = std::max<LONG>(box.bottom, y + 1);
      }
  return box;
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
    EXPECT_EQ(program.Stderr().find("not walls"), std::string::npos) << "KWin ran our script: " << program.Stderr();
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
  const RECT window = NotDesktopBox(kwin.Screenshot());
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

// KWin tells its script where the windows are, and they become the layer's walls: the
// terminal stands where the screen shows it (its frame, within its shadow).
TEST(KWinDesktop, WindowsAreWalls) {
  wltest::KWin kwin(kWidth, kHeight);
  ASSERT_TRUE(kwin.Running());
  ASSERT_GT(kwin.OpenTerminal(), 0);
  const RECT shown = NotDesktopBox(kwin.Screenshot());
  test::ConfigFolder config;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  kwin.ExportEnv();
  std::string why;
  ASSERT_TRUE(win::wayland::Install(why)) << why;
  RECT wall{};
  EXPECT_TRUE(wltest::WaitFor([&] {
    win::PumpUntil(win::CurrentBackend().Now() + 5);
    for (HWND h : win::TopLevelWindows())
      if (win::FindWindow(h) && win::FindWindow(h)->foreign && IsWindowVisible(h)) return GetWindowRect(h, &wall) != FALSE;
    return false;
  })) << "a wall";
  SCOPED_TRACE(testing::PrintToString(wall) + " in " + testing::PrintToString(shown));
  EXPECT_TRUE(wall.left >= shown.left && wall.top >= shown.top && wall.right <= shown.right && wall.bottom <= shown.bottom);
  const POINT centre{(shown.left + shown.right) / 2, (shown.top + shown.bottom) / 2};
  EXPECT_TRUE(centre.x >= wall.left && centre.x < wall.right && centre.y >= wall.top && centre.y < wall.bottom);
  EXPECT_GT(2 * (wall.right - wall.left) * (wall.bottom - wall.top), (shown.right - shown.left) * (shown.bottom - shown.top));
  win::ResetLayer();
  unsetenv("QT_QPA_PLATFORM");
}

// A report of the script: KWin's layout coordinates moved to the outputs' union's top-left,
// bottom first as sent; what is not a report gives no windows.
TEST(KWinWindows, AReportIsReadInTheDesktopsCoordinates) {
  std::vector<win::wayland::CompositorWindow> windows;
  std::vector<RECT> areas;
  std::string why;
  ASSERT_TRUE(win::wayland::KWinWindowsFromReport(
      R"({"screens":[[-640,0,640,480,-640,0,640,450],[0,0,800,600,0,0,800,600]],)"
      R"("windows":[["{a}",-600,10,200,100,true,42,"Terminal"],["{b}",100,50,300,200,false,43,"Hidden"]]})",
      windows, areas, why))
      << why;
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(windows[0].rect, (RECT{40, 10, 240, 110})) << "an output left of the first moves the origin";
  EXPECT_TRUE(windows[0].visible);
  EXPECT_EQ(windows[0].pid, 42);
  EXPECT_EQ(windows[0].title, "Terminal");
  EXPECT_EQ(windows[1].rect, (RECT{740, 50, 1040, 250}));
  EXPECT_FALSE(windows[1].visible) << "minimised or on another desktop";
  EXPECT_NE(windows[0].id, windows[1].id);
  ASSERT_EQ(areas.size(), 2u);
  EXPECT_EQ(areas[0], (RECT{0, 0, 640, 450})) << "a panel keeps 30 pixels along the bottom";

  const char* malformed[] = {
      "not json",
      R"({"windows":[]})",                                               // no screens
      R"({"screens":[[0,0,800]],"windows":[]})",                         // a short screen
      R"({"screens":[],"windows":[["{a}",0,0,10,10,true,1]]})",          // a short window
      R"({"screens":[],"windows":[["{a}",0,0,1e300,10,true,1,"x"]]})",  // past any layout
  };
  for (const char* text : malformed) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(win::wayland::KWinWindowsFromReport(text, windows, areas, why));
    EXPECT_TRUE(windows.empty());
  }
}

// The main dialog minimised by KWin (its decoration's button, here a script's word): Qt
// hears nothing of it under Wayland, KWin's list tells it, and the icon comes back in its
// place at the desktop's bottom left.
TEST(KWinDesktop, AMinimisedDialogBringsTheIconBack) {
  wltest::KWin kwin(kWidth, kHeight);
  ASSERT_TRUE(kwin.Running());
  wltest::Home home;
  std::vector<std::string> env = kwin.Env();
  for (const std::string& e : home.Env()) env.push_back(e);
  wltest::Program program({}, env);  // no pattern saved: the main dialog opens
  const RECT cell = win::IconCell(win::IconSlotOrigin(RECT{0, 0, kWidth, kHeight}, 0));
  auto iconPixels = [&](const win::Image& shot) {
    int n = 0;
    for (int y = cell.top; y < cell.bottom; ++y)
      for (int x = cell.left; x < cell.right; ++x) n += shot.At(x, y) != wltest::kDesktopPixel;
    return n;
  };
  win::Image shot;
  // The icon may show for a moment at the start, before the dialog opens over it.
  ASSERT_TRUE(wltest::WaitFor([&] {
    shot = kwin.Screenshot();
    return Outside(std::vector<bool>(shot.pixels.size(), false), shot) > 20000 && iconPixels(shot) == 0;
  })) << "the dialog shows, and no icon while it is up; " << iconPixels(shot) << " icon pixels; "
      << program.Stderr();
  // Run again while nothing changes: a KWin under load may not list the dialog yet.
  bool back = false;
  for (int tries = 0; tries < 5 && !back; ++tries) {
    ASSERT_TRUE(kwin.RunScript("var all = workspace.clientList();\n"
                               "for (var i = 0; i < all.length; ++i)\n"
                               "  if (all[i].pid == " + std::to_string(program.Pid()) + " && all[i].normalWindow)\n"
                               "    all[i].minimized = true;\n"));
    back = wltest::WaitFor([&] {
      shot = kwin.Screenshot();
      return iconPixels(shot) > 50;
    }, std::chrono::seconds(4));
  }
  EXPECT_TRUE(back) << "the icon is back; " << program.Stderr();
  EXPECT_LT(Outside(std::vector<bool>(shot.pixels.size(), false), shot), 5000) << "the dialog is down";
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(), 0) << program.Stderr();
}

// A KWin that runs no script of ours (here: it cannot read the file, which lies in a folder
// only root may enter): one line says so, the patterns run on without walls.
TEST(KWinDesktop, WhereKWinRunsNoScriptOfOursOneLineSaysSo) {
  wltest::KWin kwin(kWidth, kHeight);
  ASSERT_TRUE(kwin.Running());
  char folder[] = "/tmp/fennimaw-private-XXXXXX";  // mode 0700, root's
  ASSERT_NE(mkdtemp(folder), nullptr);
  wltest::Home home;
  std::vector<std::string> env = kwin.Env();
  for (const std::string& e : home.Env()) env.push_back(e);
  env.push_back(std::string("TMPDIR=") + folder);
  wltest::Program program({"--seed", "5", "4"}, env);
  const std::vector<bool> nothing(std::size_t(kWidth) * kHeight, false);
  EXPECT_TRUE(wltest::WaitFor([&] { return Outside(nothing, kwin.Screenshot()) > 2000; })) << program.Stderr();
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(), 0) << program.Ending() << "; " << program.Stderr();
  const std::string err = program.Stderr();
  std::size_t lines = 0;
  for (std::size_t at = err.find("not walls"); at != std::string::npos; at = err.find("not walls", at + 1)) ++lines;
  EXPECT_EQ(lines, 1u) << err;
  EXPECT_NE(err.find("KWin"), std::string::npos) << err;
  rmdir(folder);
}

}  // namespace
