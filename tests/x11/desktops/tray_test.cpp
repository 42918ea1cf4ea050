// The program's icon in a real system tray (trayer, an XEmbed tray from Debian) on Xvfb, read
// from the framebuffer: it shows there beside the desktop icon, a click opens its menu (whose
// Start at login writes the autostart entry and whose Close ends the program), and a double
// click opens the main dialog, in Japanese and in English. Without a tray nothing is said.
#include "desktop.h"
#include "drive.h"
#include "support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <thread>

namespace {

using xtest::Client;
using xtest::WaitFor;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr std::uint32_t kDesktop = 0x3A6EA5;
// trayer's panel at the bottom right, as its arguments place it.
constexpr RECT kTray{kWidth - 100, kHeight - 32, kWidth, kHeight};
// Above the tray, where its menu opens.
constexpr RECT kMenuArea{kWidth - 300, kHeight - 200, kWidth, kTray.top};
constexpr std::uint32_t kKeyS = 's';
constexpr std::uint32_t kKeyC = 'c';

void PlainDesktop(Client& client) {
  xcb_change_window_attributes(client.c(), client.Root(), XCB_CW_BACK_PIXEL, &kDesktop);
  xcb_clear_area(client.c(), 0, client.Root(), 0, 0, 0, 0);
  client.Sync();
}

int Differ(const win::Image& a, const win::Image& b) {
  int n = 0;
  for (std::size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i) n += a.pixels[i] != b.pixels[i];
  return n;
}

// The middle of what changed in the tray since `before`: where the program's icon sits.
POINT Changed(const win::Image& now, const win::Image& before) {
  RECT box{kWidth, kHeight, 0, 0};
  for (int y = 0; y < now.height; ++y)
    for (int x = 0; x < now.width; ++x)
      if (now.At(x, y) != before.At(x, y)) {
        box.left = std::min<LONG>(box.left, x), box.top = std::min<LONG>(box.top, y);
        box.right = std::max<LONG>(box.right, x + 1), box.bottom = std::max<LONG>(box.bottom, y + 1);
      }
  return POINT{kTray.left + (box.left + box.right) / 2, kTray.top + (box.top + box.bottom) / 2};
}

// The pixels where the menu opens that are not the desktop's.
int MenuPixels(Client& client) {
  const win::Image above = client.ReadScreen(kMenuArea);
  return above.width * above.height - desktops::CountColour(above, kDesktop);
}

TEST(X11Tray, TheTrayIconOpensItsMenuAndTheMainDialog) {
  win::Image japaneseMenu;
  for (const char* lang : {"C.UTF-8", "en_US.UTF-8"}) {
    SCOPED_TRACE(lang);
    const std::string shot = std::string(lang).substr(0, 2) == "en" ? "-en" : "";
    xtest::TempHome home;
    xtest::XServer server(kWidth, kHeight);
    ASSERT_TRUE(server.Running());
    Client client;
    client.HideCursor();
    PlainDesktop(client);
    desktops::Helper tray({"trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width",
                           "100", "--height", "32", "--transparent", "false", "--tint", "0xdcdcdc"});
    ASSERT_TRUE(WaitFor([&] { return client.ReadScreen(kTray).At(50, 16) != (0xFF000000u | kDesktop); }))
        << "trayer shows";
    const win::Image empty = client.ReadScreen(kTray);

    xtest::Program program({"4"}, {std::string("LANG=") + lang});
    win::Image shown;
    ASSERT_TRUE(WaitFor([&] { return Differ(shown = client.ReadScreen(kTray), empty) > 150; }))
        << "the program's icon in the tray\n" << program.Stderr();
    const POINT icon = Changed(shown, empty);
    desktops::KeepScreenshot(client.ReadScreen(RECT{0, 0, kWidth, kHeight}), "tray" + shot);

    // A click: the tray's menu, after the double-click time; its Start at login (S) writes
    // the entry.
    const std::string entry = home.Root() + "/autostart/fennimaw.desktop";
    client.Click(icon.x, icon.y);
    ASSERT_TRUE(WaitFor([&] { return MenuPixels(client) > 2000; })) << "the menu";
    // Its texts in the dialogs' language: the English menu is not the Japanese one.
    if (shot.empty()) japaneseMenu = client.ReadScreen(kMenuArea);
    else EXPECT_GT(Differ(client.ReadScreen(kMenuArea), japaneseMenu), 200);
    desktops::KeepScreenshot(client.ReadScreen(RECT{0, 0, kWidth, kHeight}), "tray-menu" + shot);
    ASSERT_TRUE(WaitFor([&] {
      Press(client, kKeyS);
      return WaitFor([&] { return std::filesystem::exists(entry); }, std::chrono::milliseconds(500));
    })) << "Start at login";
    EXPECT_TRUE(WaitFor([&] { return MenuPixels(client) == 0; })) << "the menu closed";

    // The menu's Close (C) ends the program, which saves as it always does. The click comes a
    // user's pause after the last: without it, beside a loaded suite, C reached no menu in 7 of
    // 8 runs (as when Qt takes a click for the second half of a double click and opens the
    // main dialog instead); with it, 8 of 8 passed.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    client.Click(icon.x, icon.y);
    ASSERT_TRUE(WaitFor([&] { return MenuPixels(client) > 2000; })) << "the menu again";
    ASSERT_TRUE(WaitFor([&] {
      Press(client, kKeyC);
      return WaitFor([&] { return !program.Alive(); }, std::chrono::milliseconds(500));
    })) << "Close";
    EXPECT_EQ(program.Wait(), 0) << program.Stderr();
    EXPECT_NE(home.ReadIni().find("Pattern=4"), std::string::npos) << home.ReadIni();
    EXPECT_TRUE(std::filesystem::exists(entry)) << "the entry stays for the next login";
    EXPECT_TRUE(WaitFor([&] { return Differ(client.ReadScreen(kTray), empty) == 0; })) << "the tray is as before";

    // A double click: the main dialog, as a double click on the desktop icon opens it, and no
    // menu. (A new run: a click soon after a double click would be one more double click.)
    xtest::Program again({"4"}, {std::string("LANG=") + lang});
    ASSERT_TRUE(WaitFor([&] { return Differ(client.ReadScreen(kTray), empty) > 150; })) << again.Stderr();
    client.Click(icon.x, icon.y, 2);
    const xcb_window_t dialog = xtest::WaitForDialog(client, again.Pid(), "Fennimaw");
    ASSERT_NE(dialog, XCB_NONE) << again.Stderr();
    ASSERT_TRUE(xtest::WaitForFocus(client, dialog));
    xtest::Press(client, xtest::kKeyEscape);
    ASSERT_TRUE(WaitFor([&] { return !client.Viewable(dialog); }));
    EXPECT_EQ(MenuPixels(client), 0) << "a double click opens no menu";
    again.Signal(SIGTERM);
    EXPECT_EQ(again.Wait(), 0) << again.Stderr();
  }
}

TEST(X11Tray, WithoutATrayNothingIsSaid) {
  xtest::TempHome home;
  xtest::XServer server(kWidth, kHeight);
  ASSERT_TRUE(server.Running());
  Client client;
  xtest::Program program({"4"});
  ASSERT_TRUE(WaitFor([&] { return client.WindowOf(program.Pid(), "Fennimaw") != XCB_NONE; }));
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(), 0);
  EXPECT_EQ(program.Stderr(), "");
}

}  // namespace
