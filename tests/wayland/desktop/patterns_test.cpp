// Every pattern through the program's own code on headless sway and on the headless desktop,
// from the same seed for the same number of Steps: the compositor's screen shows exactly the
// pixels the headless desktop holds wherever no window covers it. The compositor's wallpaper
// is the headless desktop's own picture (through swaybg), so Drain's reads compare too.
#include "support.h"
#include "virtual_pointer.h"

#include "shell/mainwnd.h"
#include "shell/patterns.h"
#include "support/program.h"
#include "support/same_as_headless.h"
#include "win/headless/headless.h"
#include "win/icon/icon_layout.h"
#include "win/drawing/objects.h"
#include "win/drawing/png.h"
#include "win/messages/queue_internal.h"
#include "win/wayland/wayland.h"
#include "win/win.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr UINT kSeed = 20261220;

// The layer in this process, on a headless sway of the test's own. Qt's windows are not part
// of these tests, and Qt's own connection would end the process when the test's compositor
// goes before it.
class WaylandPatterns : public testing::Test {
 protected:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ASSERT_TRUE(sway.Running());
    sway.ExportEnv();
  }
  void TearDown() override {
    win::ResetLayer();
    unsetenv("QT_QPA_PLATFORM");
  }

  test::ConfigFolder config;
  wltest::Sway sway{kWidth, kHeight};
};

// The headless wallpaper as the compositor's: a picture file swaybg (run as the compositor's
// unprivileged user) can read, shown unscaled.
bool ShowWallpaper(wltest::Sway& sway, const win::Image& wallpaper, std::string& folder) {
  char pattern[] = "/tmp/fennimaw-wallpaper-XXXXXX";
  if (!mkdtemp(pattern)) return false;
  folder = pattern;
  chmod(folder.c_str(), 0755);
  const std::string file = folder + "/wallpaper.png";
  if (!win::WritePng(wallpaper, file)) return false;
  chmod(file.c_str(), 0644);
  if (!sway.Msg("output * bg " + file + " center")) return false;
  return wltest::WaitFor([&] {
    win::Image shot = sway.Screenshot();
    if (shot.width != kWidth || shot.height != kHeight) return false;
    for (int y = 0; y < kHeight; y += 7)
      for (int x = 0; x < kWidth; x += 7)
        if (shot.At(x, y) != (wallpaper.At(x, y) | 0xFF000000u)) return false;
    return true;
  });
}

// Pattern `number` after `steps` Steps on the installed desktop, as the compositor shows it;
// `cursor` is where the pattern found the cursor at its start.
win::Image RunAndShoot(wltest::Sway& sway, SHORT number, int steps, POINT& cursor) {
  GetCursorPos(&cursor);
  test::RunPattern(number, steps, kSeed);
  win::CurrentBackend().FinishDrawing();
  win::Image real = sway.Screenshot();
  SelectPattern(0);
  return real;
}

bool KnowsAForeignWindow() {
  for (HWND h : win::TopLevelWindows())
    if (win::FindWindow(h) && win::FindWindow(h)->foreign) return true;
  return false;
}

TEST_F(WaylandPatterns, EachPatternShowsWhatTheHeadlessDesktopDrawsWhereNoWindowCovers) {
  win::headless::Install(win::headless::Options{kWidth, kHeight});
  const win::Image wallpaper = win::headless::DesktopImage();
  std::string folder;
  ASSERT_TRUE(ShowWallpaper(sway, wallpaper, folder));
  const RECT covered{420, 250, 640, 420};
  ASSERT_GT(sway.OpenWindow("fm-test-wall", covered, 0x3050A0), 0);

  struct Case { SHORT number; int steps; } cases[] = {{1, 400}, {2, 150}, {3, 12}, {4, 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(PatternTable[c.number - 1].Name);
    std::string why;
    ASSERT_TRUE(win::wayland::Install(why)) << why;
    ASSERT_TRUE(wltest::WaitFor([&] {
      win::PumpUntil(win::CurrentBackend().Now() + 5);
      return KnowsAForeignWindow();
    })) << "the window source tells of the foot window";
    POINT cursor{};
    const win::Image real = RunAndShoot(sway, c.number, c.steps, cursor);
    ASSERT_EQ(real.width, kWidth);

    test::ExpectSameAsHeadless(real, c.number, c.steps, kSeed, covered, cursor, wallpaper);
    SelectPattern(0);
  }
  std::filesystem::remove_all(folder);
}

// Each of the desktop's two buffers is written again and again: what was drawn and is cleared
// frames later shows the compositor's wallpaper again in whichever buffer is on the screen,
// though the first frames wrote into buffers that were all transparent.
TEST_F(WaylandPatterns, WhatIsClearedFramesLaterShowsTheWallpaperAgain) {
  std::string why;
  ASSERT_TRUE(win::wayland::Install(why)) << why;
  win::Backend& desktop = win::CurrentBackend();
  auto square = [](int at) {
    std::vector<win::raster::Span> spans;
    for (int y = 100; y < 140; ++y) spans.push_back({y, at, at + 40});
    return spans;
  };
  // Squares in frames of their own, so that both buffers show some of them.
  for (int i = 0; i < 4; ++i) {
    desktop.FillSpans(square(100 + 60 * i), RGB(200, 40, 40));
    desktop.FinishDrawing();
  }
  win::Image shot = sway.Screenshot();
  ASSERT_EQ(shot.width, kWidth);
  EXPECT_EQ(shot.At(120, 120), 0xFFC82828u) << "the first square shows";
  desktop.RepaintBackground(win::Region(RECT{0, 0, kWidth, kHeight}));
  desktop.FinishDrawing();
  // And a frame or two more, each in the other buffer, with a mark far from the squares.
  for (int i = 0; i < 2; ++i) {
    desktop.FillSpans({{500 + i, 700, 710}}, RGB(20, 200, 20));
    desktop.FinishDrawing();
  }
  shot = sway.Screenshot();
  RECT squares{100, 100, 100 + 60 * 3 + 40, 140};
  for (int y = squares.top; y < squares.bottom; ++y)
    for (int x = squares.left; x < squares.right; ++x)
      ASSERT_EQ(shot.At(x, y), wltest::kDesktopPixel) << "at " << x << "," << y;
}

// As Quix does each Step: wipe an area and draw most of it back. The compositor is sent only
// the pixels that came out different (it composes again all it is sent), and the screen still
// follows every frame, whichever buffer each went out in.
TEST_F(WaylandPatterns, AFrameSendsOnlyThePixelsItChanged) {
  std::string why;
  ASSERT_TRUE(win::wayland::Install(why)) << why;
  win::Backend& desktop = win::CurrentBackend();
  constexpr int kSide = 40;
  auto draw = [&](const std::vector<POINT>& squares) {
    desktop.RepaintBackground(win::Region(RECT{0, 0, kWidth, kHeight}));
    for (POINT at : squares) {
      std::vector<win::raster::Span> spans;
      for (int y = at.y; y < at.y + kSide; ++y) spans.push_back({y, at.x, at.x + kSide});
      desktop.FillSpans(spans, RGB(200, 40, 40));
    }
    desktop.FinishDrawing();
  };
  auto shows = [&](const std::vector<POINT>& squares) {
    win::Image shot = sway.Screenshot();
    if (shot.width != kWidth) return testing::AssertionFailure() << "no screenshot";
    for (int y = 80; y < 360; ++y)
      for (int x = 80; x < 300; ++x) {
        bool in = false;
        for (POINT at : squares) in |= x >= at.x && x < at.x + kSide && y >= at.y && y < at.y + kSide;
        if (shot.At(x, y) != (in ? 0xFFC82828u : wltest::kDesktopPixel))
          return testing::AssertionFailure() << "at " << x << "," << y << (in ? ": no square" : ": a square left");
      }
    return testing::AssertionSuccess();
  };
  std::vector<POINT> trail{{100, 100}, {160, 100}, {220, 100}};
  draw(trail);
  draw(trail);
  const std::int64_t before = win::wayland::DamagedPixels();
  draw(trail);
  EXPECT_EQ(win::wayland::DamagedPixels(), before) << "drawn back as it was";
  EXPECT_TRUE(shows(trail));

  trail[1] = {160, 300};
  draw(trail);
  EXPECT_EQ(win::wayland::DamagedPixels() - before, 2 * kSide * kSide) << "the square's old and new place";
  EXPECT_TRUE(shows(trail));
  for (POINT at : {POINT{160, 100}, POINT{160, 200}}) {
    trail[1] = at;
    draw(trail);
    EXPECT_TRUE(shows(trail)) << "moved to " << at.x << "," << at.y;
  }
}

// An output that comes while the program runs widens the one desktop at once: a pattern
// started then measures it and draws on the new output too, and the icon stays up.
TEST_F(WaylandPatterns, AnOutputAddedWhileRunningWidensTheDesktop) {
  std::string why;
  ASSERT_TRUE(win::wayland::Install(why)) << why;
  EXPECT_EQ(win::CurrentBackend().ScreenRect().right, kWidth);
  // The program up, its icon shown, before the output comes.
  SetProgramResources(&ProgramResourceTable);
  ResetProgramState();
  RegisterMainClass(GetProgramInstance());
  ASSERT_EQ(InstanceStartup(GetProgramInstance(), "0"), 1);
  win::CurrentBackend().FinishDrawing();
  const std::string second = sway.AddOutput(640, 480, kWidth, 0);
  ASSERT_FALSE(second.empty());
  ASSERT_TRUE(wltest::WaitFor([&] {
    win::PumpUntil(win::CurrentBackend().Now() + 5);
    return win::CurrentBackend().ScreenRect().right == kWidth + 640;
  }));
  // Drain measures the desktop as it starts, and draws its border along the edges.
  SeedRandom(kSeed);
  ASSERT_EQ(SelectPattern(1), 1);
  for (int i = 0; i < 5; ++i) PatternTable[0].Step();
  win::CurrentBackend().FinishDrawing();
  const win::Image shot = sway.Screenshot();
  ASSERT_EQ(shot.width, kWidth + 640);
  int border = 0;
  for (int y = 10; y < 470; ++y) border += shot.At(kWidth + 639, y) == 0xFF000000u;
  EXPECT_EQ(border, 460) << "the border runs down the new output's right edge";
  const RECT cell = win::IconCell(win::IconSlotOrigin(win::CurrentBackend().WorkArea(), 0));
  int icon = 0;
  for (int y = cell.top; y < cell.bottom; ++y)
    for (int x = cell.left; x < cell.right; ++x) icon += shot.At(x, y) != wltest::kDesktopPixel;
  EXPECT_GT(icon, 0) << "the icon came back on its desktop surface";
  SelectPattern(0);
}

// An output that shrinks and grows again: the desktop is measured again each time, and the
// blocks still in play that the smaller desktop lost are painted again, as after a RandR change
// on X (the picture keeps only what lay on the smaller desktop).
TEST_F(WaylandPatterns, BlocksInPlayArePaintedAgainWhenAnOutputChangesSize) {
  std::string why;
  ASSERT_TRUE(win::wayland::Install(why)) << why;
  test::RunPattern(4, 10, kSeed);
  win::CurrentBackend().FinishDrawing();
  const RECT lost{660, 0, kWidth, kHeight / 2};  // off the smaller output, where blocks lie
  auto faces = [&] {
    const win::Image shot = sway.Screenshot();
    int n = 0;
    for (int y = lost.top; y < std::min<int>(lost.bottom, shot.height); ++y)
      for (int x = lost.left; x < std::min<int>(lost.right, shot.width); ++x) n += shot.At(x, y) == 0xFFC0C0C0u;
    return n;
  };
  ASSERT_GT(faces(), 1000) << "the board reaches there";
  for (const char* size : {"640x480", "800x600"}) {
    SCOPED_TRACE(size);
    ASSERT_TRUE(sway.Msg(std::string("output HEADLESS-1 resolution ") + size));
    const int width = std::atoi(size);
    ASSERT_TRUE(wltest::WaitFor([&] {
      win::PumpUntil(win::CurrentBackend().Now() + 5);
      return win::CurrentBackend().ScreenRect().right == width;
    }));
  }
  // Block takes what the window system wiped at its next rebuild of the window region.
  for (int i = 0; i < 20; ++i) PatternTable[3].Step();
  win::CurrentBackend().FinishDrawing();
  EXPECT_GT(faces(), 1000) << "the blocks are back where the smaller output lost them";
  SelectPattern(0);
}

// A program that falls behind waits with its deadline already come, and never sleeps: it
// still hears the compositor (here, of an output that comes).
TEST_F(WaylandPatterns, AWaitWhoseDeadlineHasComeStillReadsTheCompositor) {
  std::string why;
  ASSERT_TRUE(win::wayland::Install(why)) << why;
  win::CurrentBackend().FinishDrawing();
  ASSERT_FALSE(sway.AddOutput(640, 480, kWidth, 0).empty());
  EXPECT_TRUE(wltest::WaitFor([&] {
    win::CurrentBackend().Wait(win::CurrentBackend().Now());
    return win::CurrentBackend().ScreenRect().right == kWidth + 640;
  }));
}

// The cursor as the program reads it: where the pointer is over the desktop; over a window,
// off the desktop (the window, not the desktop, is under it). A virtual pointer moves it.
TEST_F(WaylandPatterns, TheCursorIsReadOverTheDesktopAndIsOffItOverAWindow) {
  const RECT window{420, 250, 640, 420};
  ASSERT_GT(sway.OpenWindow("fm-test-wall", window), 0);
  std::string why;
  ASSERT_TRUE(win::wayland::Install(why)) << why;
  wltest::VirtualPointer pointer(sway.WaylandDisplay());
  ASSERT_TRUE(pointer.Ok());
  const struct {
    const char* where;
    POINT at;
    POINT read;
  } cases[] = {{"over the desktop", {200, 150}, {200, 150}},
               {"over the window", {500, 330}, {-1, -1}},
               {"over the desktop again, elsewhere", {700, 500}, {700, 500}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    POINT read{};
    EXPECT_TRUE(wltest::WaitFor([&] {
      pointer.MoveTo(c.at.x + 1, c.at.y, kWidth, kHeight);
      pointer.MoveTo(c.at.x, c.at.y, kWidth, kHeight);
      win::PumpUntil(win::CurrentBackend().Now() + 5);
      GetCursorPos(&read);
      return read.x == c.read.x && read.y == c.read.y;
    })) << read.x << "," << read.y;
  }
}

// Two outputs side by side, of different sizes, are one desktop of two monitors: the patterns
// that draw on a plain desktop (everything but Drain, which reads the wallpaper) show on both
// what the headless desktop of the layout's size with the same monitors draws, and the
// compositor's colour elsewhere.
TEST_F(WaylandPatterns, TwoOutputsAreOneDesktop) {
  const std::string second = sway.AddOutput(640, 480, kWidth, 0);
  ASSERT_FALSE(second.empty());
  const int width = kWidth + 640;
  const RECT outputs[] = {{0, 0, kWidth, kHeight}, {kWidth, 0, width, 480}};
  auto onOutput = [&](int x, int y) {
    for (const RECT& r : outputs)
      if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
    return false;
  };
  struct Case { SHORT number; int steps; } cases[] = {{2, 150}, {3, 12}, {4, 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(PatternTable[c.number - 1].Name);
    std::string why;
    ASSERT_TRUE(win::wayland::Install(why)) << why;
    RECT screen = win::CurrentBackend().ScreenRect();
    EXPECT_EQ(screen.right, width);
    EXPECT_EQ(screen.bottom, kHeight);
    POINT cursor{};
    const std::vector<win::Backend::Monitor> monitors = win::CurrentBackend().Monitors();
    ASSERT_EQ(monitors.size(), 2u);
    EXPECT_EQ(monitors[1].area, outputs[1]);
    const win::Image real = RunAndShoot(sway, c.number, c.steps, cursor);
    ASSERT_EQ(real.width, width);

    // The same monitors: what walks along the bottom walks along each output's.
    win::headless::Install(win::headless::Options{width, kHeight});
    win::headless::SetMonitors(monitors);
    const win::Image bare = win::headless::DesktopImage();
    win::headless::SetCursor(cursor);
    test::RunPattern(c.number, c.steps, kSeed);
    const win::Image& expected = win::headless::DesktopImage();
    int differing = 0, drawn[2] = {0, 0};
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < width; ++x) {
        if (!onOutput(x, y) || !win::UncoveredDesktop().Contains(x, y)) continue;
        bool ours = expected.At(x, y) != bare.At(x, y);
        std::uint32_t want = ours ? (expected.At(x, y) | 0xFF000000u) : wltest::kDesktopPixel;
        if (ours) ++drawn[x >= kWidth];
        if (real.At(x, y) != want) {
          if (differing < 3)
            ADD_FAILURE() << "at " << x << "," << y << std::hex << " want " << want << " got " << real.At(x, y);
          ++differing;
        }
      }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(drawn[0] + drawn[1], 200) << "the pattern drew, so equality says something";
    if (c.number == 4) {
      EXPECT_GT(drawn[1], 200) << "the board reaches over the second output";
    }
    if (c.number == 3) {
      EXPECT_GT(drawn[1], 200) << "figures walk along the lower edge of the shorter output, not off it";
    }
    SelectPattern(0);
  }
}

}  // namespace
