// The real program's dialogs on a real X server, driven as a user drives them through XTEST:
// the icon opens the main dialog, the main dialog starts a pattern from the keyboard, the
// Block options and the colour chooser work while the game goes on, and a window moved
// away uncovers exactly the blocks under it.
#include "drive.h"
#include "support.h"

#include "patterns/block/block.h"
#include "patterns/desktop_pixels.h"
#include "support/program.h"
#include "resources/resources.h"
#include "win/headless/headless.h"
#include "win/drawing/objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

namespace {

using namespace xtest;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr const char* kMain = "Fennimaw";
constexpr const char* kOptions = "ブロックくずしのオプション";
constexpr const char* kChooser = "色の設定";

// The icon's first slot at the bottom left, as the layer lays icons out.
constexpr RECT kIconRect{21, kHeight - 32 - 24, 21 + 32, kHeight - 24};

bool Inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// Whether the screen changes anywhere outside the given windows between two looks: the
// pattern is stepping behind the dialogs.
bool ScreenMovesOutside(Client& client, const std::vector<RECT>& windows) {
  RECT all{0, 0, kWidth, kHeight};
  win::Image first = client.ReadScreen(all);
  return WaitFor([&] {
    win::Image now = client.ReadScreen(all);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        bool covered = false;
        for (const RECT& w : windows) covered = covered || Inside(w, x, y);
        if (!covered && now.At(x, y) != first.At(x, y)) return true;
      }
    return false;
  });
}

win::Image PlainDesktop(std::uint32_t rgb) {
  win::Image plain(kWidth, kHeight);
  for (auto& px : plain.pixels) px = 0xFF000000u | rgb;
  return plain;
}

bool BlackEdges(Client& client) {
  win::Image s = client.ReadScreen(RECT{0, 0, kWidth, kHeight});
  for (int x = 0; x < kWidth; ++x)
    if (s.At(x, 0) != 0xFF000000u || s.At(x, kHeight - 1) != 0xFF000000u) return false;
  for (int y = 0; y < kHeight; ++y)
    if (s.At(0, y) != 0xFF000000u || s.At(kWidth - 1, y) != 0xFF000000u) return false;
  return true;
}

std::string IniValue(const TempHome& home, const std::string& key) { return test::IniValue(home.ReadIni(), key); }

// Opens the main dialog from the running program's icon and waits until it has the keyboard.
xcb_window_t OpenMainDialogFromIcon(Client& client, const Program& program) {
  EXPECT_TRUE(WaitFor([&] { return client.WindowOf(program.Pid(), kMain) != XCB_NONE; }));
  // Two clicks on the title under the icon, well inside the double-click time.
  client.Click(kIconRect.left + 16, kIconRect.bottom + 10, 2);
  xcb_window_t dialog = WaitForDialog(client, program.Pid(), kMain);
  EXPECT_NE(dialog, XCB_NONE);
  EXPECT_TRUE(WaitForFocus(client, dialog));
  return dialog;
}

// An opaque pixel of IcoFenmaw near its middle, where the icon takes the pointer.
POINT OpaqueIconPixel() {
  win::headless::Install();
  SetProgramResources(&ProgramResourceTable);
  HICON h = LoadIcon(GetProgramInstance(), "IcoFenmaw");
  win::IconObject* icon = win::Handles().Find<win::IconObject>(h, win::ObjectKind::Icon);
  POINT best{-1, -1};
  int bestDistance = 1 << 20;
  for (int y = 0; icon && y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      int d = (x - 16) * (x - 16) + (y - 16) * (y - 16);
      if ((icon->image.At(x, y) >> 24) && d < bestDistance) best = POINT{x, y}, bestDistance = d;
    }
  return best;
}

TEST(X11Dialogs, TheIconOpensTheMainDialog) {
  struct Case {
    const char* how;
    std::function<void(Client&, xcb_window_t icon)> open;
  } cases[] = {
      {"a double click on the icon's title",
       [](Client& c, xcb_window_t) { c.Click(kIconRect.left + 16, kIconRect.bottom + 10, 2); }},
      {"a double click on the icon's pixels",
       [](Client& c, xcb_window_t) {
         POINT p = OpaqueIconPixel();
         c.Click(kIconRect.left + p.x, kIconRect.top + p.y, 2);
       }},
      {"Enter on the icon with the keyboard on it",
       [](Client& c, xcb_window_t icon) {
         xcb_set_input_focus(c.c(), XCB_INPUT_FOCUS_POINTER_ROOT, icon, XCB_CURRENT_TIME);
         c.Sync();
         Press(c, kKeyReturn);
       }},
  };
  TempHome home;
  XServer server(kWidth, kHeight);
  ASSERT_TRUE(server.Running());
  Client client;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    Program program({"4"});
    xcb_window_t icon = XCB_NONE;
    ASSERT_TRUE(WaitFor([&] { return (icon = client.WindowOf(program.Pid(), kMain)) != XCB_NONE; }));
    EXPECT_EQ(FindDialog(client, program.Pid(), kMain), XCB_NONE) << "no dialog before the user asks";
    c.open(client, icon);
    xcb_window_t dialog = WaitForDialog(client, program.Pid(), kMain);
    ASSERT_NE(dialog, XCB_NONE);
    // The dialog hides the icon while it is up.
    EXPECT_TRUE(WaitFor([&] { return !client.Viewable(icon); }));
    ASSERT_TRUE(WaitForFocus(client, dialog));
    Press(client, kKeyEscape);
    EXPECT_TRUE(WaitFor([&] { return !client.Viewable(dialog); }));
    EXPECT_TRUE(WaitFor([&] { return client.WindowOf(program.Pid(), kMain) != XCB_NONE; }))
        << "the icon is back";
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0) << program.Stderr();
  }
}

TEST(X11Dialogs, TheMainDialogStartsDrainFromTheKeyboard) {
  TempHome home;
  XServer server(kWidth, kHeight);
  ASSERT_TRUE(server.Running());
  Client client;
  client.SetRootBackground(PlainDesktop(0x204060));
  // No pattern 9: the program opens its main dialog by itself.
  Program program({"9"});
  xcb_window_t dialog = WaitForDialog(client, program.Pid(), kMain);
  ASSERT_NE(dialog, XCB_NONE);
  ASSERT_TRUE(WaitForFocus(client, dialog));
  EXPECT_FALSE(BlackEdges(client)) << "no border before Drain runs";
  // From "（なし）" one line down to "中央に吸い込まれる", and Enter for OK.
  Press(client, kKeyDown);
  Press(client, kKeyReturn);
  EXPECT_TRUE(WaitFor([&] { return !client.Viewable(dialog); })) << "OK closes the dialog";
  EXPECT_TRUE(WaitFor([&] { return BlackEdges(client); })) << "Drain draws its border along the edges";
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(), 0) << program.Stderr();
  EXPECT_EQ(IniValue(home, "Pattern"), "1");
}

TEST(X11Dialogs, BlockOptionsWhileTheGameRunsAndOKWritesThem) {
  TempHome home;
  XServer server(kWidth, kHeight);
  ASSERT_TRUE(server.Running());
  Client client;
  Program program({"4"});
  xcb_window_t main = OpenMainDialogFromIcon(client, program);
  ASSERT_NE(main, XCB_NONE);
  // The list has the focus; Tab reaches Option, enabled for the running Block game.
  Press(client, kKeyTab);
  Press(client, kKeyReturn);
  xcb_window_t options = WaitForDialog(client, program.Pid(), kOptions);
  ASSERT_NE(options, XCB_NONE);
  ASSERT_TRUE(WaitForFocus(client, options));
  EXPECT_TRUE(ScreenMovesOutside(client, {client.Geometry(main), client.Geometry(options)}))
      << "the ball goes on moving on the desktop";
  EXPECT_EQ(home.ReadIni().find("[Block]"), std::string::npos) << home.ReadIni();
  // Space on the first check box ("ブロックに当った時の音", off by default), Enter for OK.
  Press(client, kKeySpace);
  Press(client, kKeyReturn);
  EXPECT_TRUE(WaitFor([&] { return !client.Viewable(options); }));
  // The nine keys are written one by one: wait for the last.
  EXPECT_TRUE(WaitFor([&] { return IniValue(home, "BlockColor") == "192 192 192"; })) << home.ReadIni();
  EXPECT_EQ(IniValue(home, "BeepOnBlock"), "1");
  EXPECT_EQ(IniValue(home, "BeepOnCursor"), "0");
  EXPECT_EQ(IniValue(home, "BlockLines"), "10");
  EXPECT_TRUE(client.Viewable(main)) << "the main dialog stays";
  Press(client, kKeyEscape);
  EXPECT_TRUE(WaitFor([&] { return !client.Viewable(main); }));
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(), 0) << program.Stderr();
}

bool ShowsColour(Client& client, std::uint32_t rgb, const std::vector<RECT>& except) {
  win::Image s = client.ReadScreen(RECT{0, 0, kWidth, kHeight});
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      bool covered = false;
      for (const RECT& w : except) covered = covered || Inside(w, x, y);
      if (!covered && (s.At(x, y) & 0xFFFFFF) == rgb) return true;
    }
  return false;
}

TEST(X11Dialogs, TheColourChooserCancelledAndAccepted) {
  TempHome home;
  XServer server(kWidth, kHeight);
  ASSERT_TRUE(server.Running());
  Client client;
  Program program({"4"});
  xcb_window_t main = OpenMainDialogFromIcon(client, program);
  Press(client, kKeyTab);
  Press(client, kKeyReturn);
  xcb_window_t options = WaitForDialog(client, program.Pid(), kOptions);
  ASSERT_NE(options, XCB_NONE);
  ASSERT_TRUE(WaitForFocus(client, options));
  // Past the three check boxes and the launch position to the ball's "色変更..".
  for (int i = 0; i < 4; ++i) Press(client, kKeyTab);

  // Cancelled: the chooser goes, the options dialog stays, nothing changes.
  Press(client, kKeyReturn);
  xcb_window_t chooser = WaitForDialog(client, program.Pid(), kChooser);
  ASSERT_NE(chooser, XCB_NONE);
  ASSERT_TRUE(WaitForFocus(client, chooser));
  EXPECT_TRUE(ScreenMovesOutside(client, {client.Geometry(main), client.Geometry(options), client.Geometry(chooser)}))
      << "the game goes on under the chooser";
  Press(client, kKeyEscape);
  EXPECT_TRUE(WaitFor([&] { return !client.Viewable(chooser); }));
  EXPECT_TRUE(client.Viewable(options));

  // Accepted: pure red typed into the chooser's Red, Green and Blue fields, kept as a custom
  // colour too.
  ASSERT_TRUE(WaitForFocus(client, options));
  Press(client, kKeyReturn);
  chooser = WaitForDialog(client, program.Pid(), kChooser);
  ASSERT_NE(chooser, XCB_NONE);
  ASSERT_TRUE(WaitForFocus(client, chooser));
  // The custom colours' cells: in the chooser's lower left, under the basic colours, and left
  // of the swatch of the colour chosen.
  auto redCustomCells = [&] {
    RECT g = client.Geometry(chooser);
    int w = g.right - g.left, h = g.bottom - g.top;
    win::Image shown = client.ReadScreen(RECT{g.left, g.top + h * 6 / 10, g.left + w * 40 / 100, g.top + h * 82 / 100});
    return std::count(shown.pixels.begin(), shown.pixels.end(), 0xFFFF0000u);
  };
  EXPECT_EQ(redCustomCells(), 0);
  const struct {
    char mnemonic;
    const char* value;
  } fields[] = {{'r', "255"}, {'g', "0"}, {'u', "0"}};
  for (const auto& f : fields) {
    Press(client, std::uint32_t(f.mnemonic), {kKeyAlt});
    Press(client, 'a', {kKeyControl});
    Type(client, f.value);
  }
  // The button clicks a moment after its mnemonic: wait for the new cell to show.
  Press(client, 'a', {kKeyAlt});
  EXPECT_TRUE(WaitFor([&] { return redCustomCells() > 0; })) << "a custom cell turns red";
  Press(client, kKeyReturn);
  EXPECT_TRUE(WaitFor([&] { return !client.Viewable(chooser); }));
  std::vector<RECT> dialogs{client.Geometry(main), client.Geometry(options)};
  EXPECT_TRUE(WaitFor([&] { return ShowsColour(client, 0xFF0000, dialogs); })) << "the ball turns red";

  // OK from the launch position's combo box (Enter there is the default button).
  ASSERT_TRUE(WaitForFocus(client, options));
  Press(client, kKeyTab, {kKeyShift});
  Press(client, kKeyReturn);
  EXPECT_TRUE(WaitFor([&] { return !client.Viewable(options); }));
  EXPECT_TRUE(WaitFor([&] { return IniValue(home, "BallColor") == "255 000 000"; })) << home.ReadIni();
  Press(client, kKeyEscape);
  EXPECT_TRUE(WaitFor([&] { return !client.Viewable(main); }));
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(), 0) << program.Stderr();
  EXPECT_EQ(IniValue(home, "CustomColor00"), "255 000 000") << home.ReadIni() << program.Stderr();
}

// The board as Block's Start paints it on a bare headless desktop of the same size.
win::Image ExpectedBoard(win::Image& wallpaper) {
  test::PatternDesktop(kWidth, kHeight);
  BlockStart();
  win::Image board = win::headless::DesktopImage();
  wallpaper = board;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) wallpaper.At(x, y) = win::PixelOf(win::headless::WallpaperPixel(x, y));
  BlockStop();
  return board;
}

TEST(X11Dialogs, AWindowMovedAwayUncoversExactlyItsBlocks) {
  TempHome home;
  XServer server(kWidth, kHeight);
  ASSERT_TRUE(server.Running());
  Client client;
  win::Image headlessWallpaper;
  win::Image board = ExpectedBoard(headlessWallpaper);
  // A plain desktop, so the background is known.
  constexpr std::uint32_t kBackground = 0x204060;
  client.SetRootBackground(PlainDesktop(kBackground));
  // A window over part of the blocks from before the start.
  const RECT covered{100, 50, 300, 150};
  xcb_window_t window = client.MakeWindow(covered, 0xFF00FF);
  Program program({"4"});
  auto expected = [&](int x, int y) {
    bool block = (board.At(x, y) & 0xFFFFFF) != (headlessWallpaper.At(x, y) & 0xFFFFFF);
    return block ? (0xFF000000u | (board.At(x, y) & 0xFFFFFF)) : (0xFF000000u | kBackground);
  };
  // The board is up outside the window: the first block's face.
  ASSERT_TRUE(WaitFor([&] { return client.ReadScreen(RECT{10, 45, 11, 46}).At(0, 0) == expected(10, 45); }));
  EXPECT_EQ(client.ReadScreen(covered).At(50, 50) & 0xFFFFFF, 0xFF00FFu);
  client.Move(window, kWidth + 100, kHeight + 100);
  // The area shows the blocks that were under the window; only the ball may cross it.
  std::string why;
  EXPECT_TRUE(WaitFor([&] {
    win::Image shown = client.ReadScreen(covered);
    RECT odd{1 << 20, 1 << 20, -1, -1};
    for (int y = 0; y < shown.height; ++y)
      for (int x = 0; x < shown.width; ++x)
        if (shown.At(x, y) != expected(covered.left + x, covered.top + y)) {
          odd.left = std::min<int>(odd.left, x), odd.top = std::min<int>(odd.top, y);
          odd.right = std::max<int>(odd.right, x + 1), odd.bottom = std::max<int>(odd.bottom, y + 1);
        }
    why = "wrong pixels within " + std::to_string(odd.left) + "," + std::to_string(odd.top) + " - " +
          std::to_string(odd.right) + "," + std::to_string(odd.bottom);
    return odd.right < 0 || (odd.right - odd.left <= 14 && odd.bottom - odd.top <= 14);
  })) << why;
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(), 0) << program.Stderr();
}

}  // namespace
