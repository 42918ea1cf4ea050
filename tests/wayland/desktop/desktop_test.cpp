// The real program on headless sway, as a user sees it: a floating window is a wall, and
// moving it away shows the blocks that were under it; a double click on the icon opens the
// main dialog; SIGTERM saves and leaves the compositor's own desktop showing again.
#include "program.h"
#include "support.h"
#include "virtual_pointer.h"

#include "patterns/block/block.h"
#include "patterns/desktop_pixels.h"
#include "win/headless/headless.h"
#include "win/icon/icon_layout.h"
#include "win/drawing/png.h"
#include "win/wayland/json.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

using wltest::Home;

// The board as Block's Start paints it on a bare headless desktop of the same size: the
// blocks' pixels, with alpha 0 where the desktop shows.
win::Image ExpectedBoard() {
  test::PatternDesktop(kWidth, kHeight);
  const win::Image bare = win::headless::DesktopImage();
  BlockStart();
  win::Image board = win::headless::DesktopImage();
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (board.At(x, y) == bare.At(x, y)) board.At(x, y) = 0;
  BlockStop();
  return board;
}

std::uint32_t Shown(const win::Image& board, int x, int y) {
  std::uint32_t px = board.At(x, y);
  return px ? (px | 0xFF000000u) : wltest::kDesktopPixel;
}

// The pixels of `area` that differ from the board, as a box; empty when none.
RECT Odd(const win::Image& shot, const win::Image& board, const RECT& area) {
  RECT odd{1 << 20, 1 << 20, -1, -1};
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x)
      if (shot.At(x, y) != Shown(board, x, y)) {
        odd.left = std::min<LONG>(odd.left, x), odd.top = std::min<LONG>(odd.top, y);
        odd.right = std::max<LONG>(odd.right, x + 1), odd.bottom = std::max<LONG>(odd.bottom, y + 1);
      }
  return odd.right < 0 ? RECT{} : odd;
}

// Also with the output away from the layout's origin: the desktop is the outputs' union, and a
// window's place on it is where it is within that union.
TEST(WaylandDesktop, AWindowIsAWallAndMovedAwayItUncoversItsBlocks) {
  const win::Image board = ExpectedBoard();
  for (POINT origin : {POINT{0, 0}, POINT{200, 100}}) {
    SCOPED_TRACE("the output at " + std::to_string(origin.x) + "," + std::to_string(origin.y));
    wltest::Sway sway(kWidth, kHeight);
    ASSERT_TRUE(sway.Running());
    if (origin.x || origin.y) {
      ASSERT_TRUE(sway.PlaceOutput("HEADLESS-1", origin.x, origin.y));
    }
    Home home;
    // A window over part of the blocks from before the start.
    const RECT covered{100, 50, 300, 150};
    RECT placed = covered;
    OffsetRect(&placed, origin.x, origin.y);
    ASSERT_GT(sway.OpenWindow("fm-test-wall", placed, 0xFF00FF), 0);
    wltest::Program program({"4"}, Environment(sway, home));
    // The board is up outside the window: the first block's face.
    ASSERT_TRUE(wltest::WaitFor([&] {
      win::Image shot = sway.Screenshot();
      return shot.width == kWidth && shot.At(10, 45) == Shown(board, 10, 45) &&
             board.At(10, 45) != 0;
    })) << program.Stderr();
    {
      win::Image shot = sway.Screenshot();
      EXPECT_EQ(shot.At(200, 100), 0xFFFF00FFu) << "the window, not a block, shows inside it";
      // Beside the window (above it, left of it) every block is there; only the ball may differ.
      for (const RECT& beside : {RECT{0, 0, kWidth, covered.top}, RECT{0, 0, covered.left, 200}}) {
        RECT odd = Odd(shot, board, beside);
        EXPECT_TRUE(odd.right - odd.left <= 14 && odd.bottom - odd.top <= 14)
            << "wrong pixels within " << odd.left << "," << odd.top << " - " << odd.right << "," << odd.bottom;
      }
    }
    ASSERT_TRUE(sway.Msg("[app_id=\"fm-test-wall\"] move absolute position " + std::to_string(450 + origin.x) +
                         " " + std::to_string(380 + origin.y)));
    // The area shows the blocks that were under the window; only the ball may cross it.
    std::string why;
    EXPECT_TRUE(wltest::WaitFor([&] {
      win::Image shot = sway.Screenshot();
      if (shot.width != kWidth) return false;
      RECT odd = Odd(shot, board, covered);
      why = "wrong pixels within " + std::to_string(odd.left) + "," + std::to_string(odd.top) + " - " +
            std::to_string(odd.right) + "," + std::to_string(odd.bottom);
      return odd.right - odd.left <= 14 && odd.bottom - odd.top <= 14;
    })) << why;
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0) << program.Stderr();
  }
}

// Whether the icon is up: its cell is no longer the desktop's colour.
bool IconShows(wltest::Sway& sway, const RECT& cell) {
  win::Image shot = sway.Screenshot();
  if (shot.width != kWidth) return false;
  for (int y = cell.top; y < cell.bottom; ++y)
    for (int x = cell.left; x < cell.right; ++x)
      if (shot.At(x, y) != wltest::kDesktopPixel) return true;
  return false;
}

// Whether sway's tree holds a window named `title`.
bool ShowsWindowTitled(wltest::Sway& sway, const std::string& title) {
  return sway.Get("get_tree").find("\"name\": \"" + title + "\"") != std::string::npos;
}

TEST(WaylandDesktop, ADoubleClickOnTheIconOpensTheMainDialog) {
  wltest::Sway sway(kWidth, kHeight);
  ASSERT_TRUE(sway.Running());
  Home home;
  wltest::Program program({"2"}, Environment(sway, home));
  const POINT icon = win::IconSlotOrigin(RECT{0, 0, kWidth, kHeight}, 0);
  const RECT cell = win::IconCell(icon);
  ASSERT_TRUE(wltest::WaitFor([&] { return IconShows(sway, cell); })) << program.Stderr();
  EXPECT_FALSE(ShowsWindowTitled(sway, "Fennimaw"));
  wltest::VirtualPointer pointer(sway.WaylandDisplay());
  ASSERT_TRUE(pointer.Ok());
  // The program sees the seat's new pointer, then the pointer over the icon, then two clicks.
  // Where an earlier try's clicks came as a single one, the icon's menu is up (and takes the
  // pointer): a click on the bare desktop takes it down first.
  pointer.MoveTo(cell.left + 16, cell.top + 16, kWidth, kHeight);
  ASSERT_TRUE(wltest::WaitFor([&] {
    pointer.MoveTo(kWidth / 2, kHeight / 2, kWidth, kHeight);
    pointer.Click();
    pointer.MoveTo(cell.left + 15, cell.top + 16, kWidth, kHeight);
    pointer.MoveTo(cell.left + 16, cell.top + 16, kWidth, kHeight);
    pointer.Click();
    pointer.Click();
    return wltest::WaitFor([&] { return ShowsWindowTitled(sway, "Fennimaw"); }, std::chrono::seconds(2));
  })) << program.Stderr();
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(), 0) << program.Stderr();
}

// A panel along the bottom keeps its strip: the icon lies at the bottom-left of what is left
// of the output, not under the panel.
TEST(WaylandDesktop, TheIconLiesAboveAPanelAlongTheBottom) {
  constexpr int kPanel = 30;
  // sway's gaps shrink the box it tells for its workspace on every side; the icon still lies
  // at the corner of what the panel leaves, not inside the gaps.
  for (const char* gaps : {"", "gaps outer all set 60, gaps inner all set 80"}) {
    SCOPED_TRACE(*gaps ? gaps : "no gaps");
    wltest::Sway sway(kWidth, kHeight, kPanel);
    ASSERT_TRUE(sway.Running());
    if (*gaps) {
      ASSERT_TRUE(sway.Msg(gaps));
    }
    // The panel is up: its strip is no longer the desktop's colour.
    ASSERT_TRUE(wltest::WaitFor([&] {
      win::Image shot = sway.Screenshot();
      return shot.width == kWidth && shot.At(kWidth / 2, kHeight - kPanel / 2) != wltest::kDesktopPixel;
    }));
    Home home;
    // No pattern: nothing but the icon draws on the desktop.
    wltest::Program program({"0"}, Environment(sway, home));
    const RECT workArea{0, 0, kWidth, kHeight - kPanel};
    // The upper half of the icon's cell: a slot reckoned from the whole output would lie
    // kPanel rows lower, leaving these rows the desktop's colour.
    const RECT cell = win::IconCell(win::IconSlotOrigin(workArea, 0));
    const RECT upper{cell.left, cell.top, cell.right, (cell.top + cell.bottom) / 2};
    EXPECT_TRUE(wltest::WaitFor([&] { return IconShows(sway, upper); })) << program.Stderr();
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0) << program.Stderr();
  }
}

// On an output at scale 2 the icon's buffers are at the output's scale, so its title's text is
// drawn at full resolution (2x2 blocks that are not of one colour), while a pattern's pixels are
// the layout's, each shown as an exact 2x2 block.
TEST(WaylandDesktop, AtScaleTwoTheIconsTitleIsSharpAndThePatternAnExactDoubling) {
  wltest::Sway sway(kWidth, kHeight);
  ASSERT_TRUE(sway.Running());
  ASSERT_TRUE(sway.Msg("output HEADLESS-1 scale 2"));
  Home home;
  wltest::Program program({"--seed", "3", "4"}, Environment(sway, home));
  const RECT cell = win::IconCell(win::IconSlotOrigin(RECT{0, 0, kWidth / 2, kHeight / 2}, 0));
  const RECT title{cell.left - 20, cell.bottom, cell.right + 20, cell.bottom + win::kTitleGap + win::kTitleHeight};
  auto mixed = [](const win::Image& shot, const RECT& logical, bool inside) {
    int n = 0;
    for (int y = 0; y + 1 < shot.height; y += 2)
      for (int x = 0; x + 1 < shot.width; x += 2) {
        const bool in = x / 2 >= logical.left && x / 2 < logical.right && y / 2 >= logical.top && y / 2 < logical.bottom;
        if (in != inside) continue;
        const std::uint32_t p = shot.At(x, y);
        n += shot.At(x + 1, y) != p || shot.At(x, y + 1) != p || shot.At(x + 1, y + 1) != p;
      }
    return n;
  };
  win::Image shot;
  ASSERT_TRUE(wltest::WaitFor([&] {
    shot = sway.Screenshot();
    return shot.width == kWidth && mixed(shot, title, true) > 0;
  })) << "the title at full resolution; " << program.Stderr();
  EXPECT_GT(mixed(shot, title, true), 20);
  // The board, and the ball moving over it, away from the icon.
  int drawn = 0;
  for (std::uint32_t px : shot.pixels) drawn += px != wltest::kDesktopPixel;
  EXPECT_GT(drawn, 10000) << "the board shows";
  const RECT icon{title.left, cell.top, title.right, title.bottom};
  EXPECT_EQ(mixed(shot, icon, false), 0) << "the pattern is an exact doubling";
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(), 0) << program.Stderr();
}

TEST(WaylandDesktop, SigtermSavesThePatternAndLeavesTheCompositorsDesktop) {
  const win::Image board = ExpectedBoard();
  wltest::Sway sway(kWidth, kHeight);
  ASSERT_TRUE(sway.Running());
  Home home;
  wltest::Program program({"4"}, Environment(sway, home));
  std::uint32_t seen = 0;
  ASSERT_TRUE(wltest::WaitFor([&] {
    win::Image shot = sway.Screenshot();
    seen = shot.width == kWidth ? shot.At(10, 45) : 0;
    return shot.width == kWidth && board.At(10, 45) != 0 && shot.At(10, 45) == Shown(board, 10, 45);
  })) << program.Stderr() << std::hex << " seen " << seen << " board " << board.At(10, 45);
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(), 0) << program.Stderr();
  EXPECT_NE(home.Ini().find("Pattern=4"), std::string::npos) << home.Ini();
  win::Image shot = sway.Screenshot();
  ASSERT_EQ(shot.width, kWidth);
  int other = 0;
  for (std::uint32_t px : shot.pixels) other += px != wltest::kDesktopPixel;
  EXPECT_EQ(other, 0) << "only the compositor's desktop shows: no block, no icon";
}

// A session may end by its compositor going away (a crash, a logout that kills it first):
// the program ends too, and what shut-down saves is saved, with a dialog up or none.
TEST(WaylandDesktop, TheCompositorsEndEndsTheProgramAndSavesThePattern) {
  for (bool dialogUp : {false, true}) {
    SCOPED_TRACE(dialogUp ? "with the main dialog up" : "with only the icon");
    wltest::Sway sway(kWidth, kHeight);
    ASSERT_TRUE(sway.Running());
    Home home;
    // Without a pattern or a saved one, the main dialog opens at once; the pattern that runs
    // is then the one of the first start, with none saved: 0. With "4", Block runs.
    wltest::Program program(dialogUp ? std::vector<std::string>{} : std::vector<std::string>{"4"},
                            Environment(sway, home));
    if (dialogUp) {
      ASSERT_TRUE(wltest::WaitFor([&] { return ShowsWindowTitled(sway, "Fennimaw"); }))
          << program.Stderr();
    } else {
      const RECT cell = win::IconCell(win::IconSlotOrigin(RECT{0, 0, kWidth, kHeight}, 0));
      ASSERT_TRUE(wltest::WaitFor([&] { return IconShows(sway, cell); })) << program.Stderr();
    }
    kill(sway.Pid(), SIGKILL);
    EXPECT_EQ(program.Wait(), 0) << program.Stderr();
    EXPECT_NE(home.Ini().find(dialogUp ? "Pattern=0" : "Pattern=4"), std::string::npos)
        << home.Ini() << program.Stderr();
  }
}

TEST(WaylandDesktop, ASecondInstanceOnTheSameDisplaySaysSoAndTheFirstRunsOn) {
  wltest::Sway sway(kWidth, kHeight);
  ASSERT_TRUE(sway.Running());
  Home home;
  wltest::Program first({"2"}, Environment(sway, home));
  const RECT cell = win::IconCell(win::IconSlotOrigin(RECT{0, 0, kWidth, kHeight}, 0));
  ASSERT_TRUE(wltest::WaitFor([&] { return IconShows(sway, cell); })) << first.Stderr();
  EXPECT_FALSE(ShowsWindowTitled(sway, "Fennimaw"));
  {
    wltest::Program second({"2"}, Environment(sway, home));
    EXPECT_TRUE(wltest::WaitFor([&] { return ShowsWindowTitled(sway, "Fennimaw"); }))
        << "the second one's message box" << second.Stderr();
    second.Signal(SIGTERM);
    EXPECT_EQ(second.Wait(), 0) << second.Stderr();
  }
  EXPECT_TRUE(wltest::WaitFor([&] { return !ShowsWindowTitled(sway, "Fennimaw"); }));
  EXPECT_EQ(waitpid(first.Pid(), nullptr, WNOHANG), 0) << "the first one runs on";
  first.Signal(SIGTERM);
  EXPECT_EQ(first.Wait(), 0) << first.Stderr();
}

// A package installed without Qt's Wayland plugin, as a user with only the program and sway
// had it (here a copy of the program whose qt.conf puts Qt's plugins where there are none):
// no abort, but one line that names the package to install, and status 2.
TEST(WaylandDesktop, WithoutQtsWaylandPluginOneLineNamesThePackage) {
  wltest::Sway sway(kWidth, kHeight);
  ASSERT_TRUE(sway.Running());
  Home home;
  char pattern[] = "/tmp/fennimaw-noplugin-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  const char* binary = std::getenv("FENNIMAW_BINARY");
  std::filesystem::copy_file(binary && *binary ? binary : FENNIMAW_BUILT_BINARY, dir + "/fennimaw");
  std::ofstream(dir + "/qt.conf") << "[Paths]\nPlugins=" << dir << "/no-plugins\n";
  int status = -1;
  std::string said;
  {
    test::ProgramProcess program(dir + "/fennimaw", {"4"}, Environment(sway, home), {"DISPLAY", "QT_QPA_PLATFORM"});
    status = program.Wait();
    said = program.Stderr();
  }
  std::filesystem::remove_all(dir);
  EXPECT_EQ(status, 2) << said;
  EXPECT_NE(said.find("install the Debian package qt6-wayland"), std::string::npos) << said;
  EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
}

}  // namespace
