// Every way out of the real program leaves the desktop as it found it: after the process has
// ended, no pixel of the screen differs from the desktop's plain colour. Each pattern and each
// way out, on bare X, under openbox, on a virtual root and on an overlay of our own.
#include "desktop.h"
#include "drive.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

using namespace xtest;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr std::uint32_t kPlain = 0x2E5A3C;  // not black: a pattern's black shows on it
constexpr const char* kMain = "Fennimaw";
// The icon's first slot at the bottom left, as the layer lays icons out.
constexpr RECT kIconRect{21, kHeight - 32 - 24, 21 + 32, kHeight - 24};

win::Image Plain(std::uint32_t rgb) {
  win::Image plain(kWidth, kHeight);
  for (auto& px : plain.pixels) px = 0xFF000000u | rgb;
  return plain;
}

// Pixels of the screen that are not the plain colour, outside `skip` (the icon and its title
// while the program runs).
int PixelsLeft(Client& client, const RECT& skip = RECT{0, 0, 0, 0}) {
  win::Image screen = client.ReadScreen(RECT{0, 0, kWidth, kHeight});
  int left = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      if (x >= skip.left && x < skip.right && y >= skip.top && y < skip.bottom) continue;
      if ((screen.At(x, y) & 0xFFFFFF) != kPlain) ++left;
    }
  return left;
}

struct WayOut {
  const char* name;
  std::function<void(Client&, Program&)> take;
};

// The main dialog, on the root or inside a window manager's frame.
xcb_window_t FindMainDialog(Client& client, pid_t pid) {
  for (xcb_window_t top : client.Children(client.Root())) {
    if (!client.Viewable(top)) continue;
    std::vector<xcb_window_t> candidates{top};
    for (xcb_window_t inner : client.Children(top)) candidates.push_back(inner);
    for (xcb_window_t w : candidates) {
      if (client.Cardinal(w, "_NET_WM_PID") != std::uint32_t(pid) || !client.Viewable(w)) continue;
      RECT r = client.Geometry(w);
      if (client.Text(w, "_NET_WM_NAME") == kMain && r.right - r.left > 120) return w;
    }
  }
  return XCB_NONE;
}

void ExitFromTheMainDialog(Client& client, Program& program) {
  client.Click(kIconRect.left + 16, kIconRect.bottom + 10, 2);
  xcb_window_t dialog = XCB_NONE;
  ASSERT_TRUE(WaitFor([&] { return (dialog = FindMainDialog(client, program.Pid())) != XCB_NONE; }));
  ASSERT_TRUE(WaitForFocus(client, dialog));
  Press(client, 'x', {kKeyAlt});  // "E&xit"
}

void CloseThroughTheIconsMenu(Client& client, Program& program) {
  ASSERT_TRUE(CloseFromTheIconsMenu(client, program, POINT{kIconRect.left + 16, kIconRect.bottom + 10}));
}

// What a taskbar's or a window manager's Close sends: WM_DELETE_WINDOW to the icon's window.
void CloseRequestToTheIcon(Client& client, Program& program) {
  xcb_window_t icon = client.WindowOf(program.Pid(), kMain);
  ASSERT_NE(icon, XCB_NONE);
  xcb_client_message_event_t ev{};
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = icon;
  ev.type = client.Atom("WM_PROTOCOLS");
  ev.data.data32[0] = client.Atom("WM_DELETE_WINDOW");
  ev.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(client.c(), 0, icon, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
  client.Sync();
}

const WayOut kExit{"Exit", ExitFromTheMainDialog};
const WayOut kCloseRequest{"WM_CLOSE", CloseRequestToTheIcon};
const WayOut kClose{"Close", CloseThroughTheIconsMenu};
const WayOut kTerm{"SIGTERM", [](Client&, Program& p) { p.Signal(SIGTERM); }};
const WayOut kInt{"SIGINT", [](Client&, Program& p) { p.Signal(SIGINT); }};
const WayOut kHup{"SIGHUP", [](Client&, Program& p) { p.Signal(SIGHUP); }};
const std::vector<WayOut> kEveryWayOut{kExit, kClose, kCloseRequest, kTerm, kInt, kHup};

const char* const kPatterns[] = {"1", "2", "3", "4"};

// Runs every pattern on `ground` (the window the desktop is drawn on) and leaves by every
// way out given; `extra` goes on the command line.
void EveryWayOutLeavesNothing(const char* desktop, Client& client, xcb_window_t ground,
                              const std::vector<WayOut>& ways,
                              const std::vector<std::string>& extra = {}) {
  for (const char* pattern : kPatterns) {
    for (const WayOut& way : ways) {
      SCOPED_TRACE(testing::Message() << desktop << ", pattern " << pattern << ", " << way.name);
      // Each run starts from the plain desktop, so what it leaves is its own.
      xcb_clear_area(client.c(), 0, ground, 0, 0, 0, 0);
      ASSERT_EQ(PixelsLeft(client), 0);
      TempHome home;
      std::vector<std::string> args = extra;
      args.push_back(pattern);
      Program program(args);
      ASSERT_TRUE(WaitFor([&] { return client.WindowOf(program.Pid(), kMain) != XCB_NONE; }));
      // The pattern is well under way: plenty of it on the screen beside the icon.
      const RECT iconCell{0, kIconRect.top - 2, 100, kHeight};
      ASSERT_TRUE(WaitFor([&] { return PixelsLeft(client, iconCell) > 400; }))
          << "the pattern never drew";
      way.take(client, program);
      ASSERT_EQ(program.Wait(), 0) << program.Stderr();
      int left = PixelsLeft(client);
      std::printf("pixels left: %-8s pattern %s  %-7s %d\n", desktop, pattern, way.name, left);
      EXPECT_EQ(left, 0);
    }
  }
}

class ExitLeavesNothing : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Running());
    client.SetRootBackground(Plain(kPlain));
    client.HideCursor();
  }
  XServer server{kWidth, kHeight};
  Client client;
};

TEST_F(ExitLeavesNothing, OnBareX) { EveryWayOutLeavesNothing("bare X", client, client.Root(), kEveryWayOut); }

TEST_F(ExitLeavesNothing, UnderOpenbox) {
  desktops::Helper wm({"openbox"});
  // Openbox is up once it owns the window manager's selection of the screen.
  ASSERT_TRUE(WaitFor([&] {
    Reply<xcb_get_selection_owner_reply_t> r(xcb_get_selection_owner_reply(
        client.c(), xcb_get_selection_owner(client.c(), client.Atom("WM_S0")), nullptr));
    return r && r->owner != XCB_NONE;
  }));
  EveryWayOutLeavesNothing("openbox", client, client.Root(), kEveryWayOut);
}

TEST_F(ExitLeavesNothing, OnAVirtualRoot) {
  // A virtual root of another plain colour would do as well; the same one keeps one count.
  xcb_window_t vroot = client.MakeWindow(RECT{0, 0, kWidth, kHeight}, kPlain, false);
  xcb_change_property(client.c(), XCB_PROP_MODE_REPLACE, vroot, client.Atom("__SWM_VROOT"),
                      XCB_ATOM_WINDOW, 32, 1, &vroot);
  client.Map(vroot);
  // The icon lies under the virtual root there, out of the hand's reach: no clicks on it.
  EveryWayOutLeavesNothing("vroot", client, vroot, {kCloseRequest, kTerm, kInt, kHup});
}

// Pixels of the screen that differ from `before`.
int Differing(Client& client, const win::Image& before) {
  win::Image now = client.ReadScreen(RECT{0, 0, kWidth, kHeight});
  int differing = 0;
  for (std::size_t i = 0; i < now.pixels.size(); ++i)
    differing += (now.pixels[i] | 0xFF000000u) != (before.pixels[i] | 0xFF000000u);
  return differing;
}

// Under each window manager, ended by a signal with the dialogs up (the main dialog, or it with
// the Block game's options and the colour chooser over it), the program leaves none
// of the game's pixels where the dialogs and their frames were, nor where the layer had
// placed them (a frame moves a dialog off that place). Compared with the screen before the
// program started, as a window manager may paint a desktop of its own.
TEST(ExitWithDialogsUp, LeavesNothingUnderAnyWindowManager) {
  const std::vector<std::vector<std::string>> managers = {
      {}, {"openbox"}, {"marco", "--no-composite"}};
  for (const auto& wm : managers) {
    for (int depth : {1, 3}) {
      const std::string name = wm.empty() ? "bare X" : wm[0];
      SCOPED_TRACE(testing::Message() << name << ", " << depth << " dialogs");
      XServer server(kWidth, kHeight);
      ASSERT_TRUE(server.Running());
      Client client;
      client.SetRootBackground(Plain(kPlain));
      client.HideCursor();
      TempHome home;
      std::unique_ptr<desktops::Helper> manager;
      if (!wm.empty()) {
        manager = desktops::StartWindowManager(client, wm);
        ASSERT_NE(manager, nullptr) << name << " did not start";
      }
      const win::Image before = client.ReadScreen(RECT{0, 0, kWidth, kHeight});
      Program program({"4"});
      ASSERT_TRUE(WaitFor([&] { return client.WindowOf(program.Pid(), kMain) != XCB_NONE; }));
      ASSERT_TRUE(WaitFor([&] { return Differing(client, before) > 20000; }))
          << "the game never drew";
      const POINT title{kIconRect.left + 16, kIconRect.bottom + 10};
      ASSERT_EQ(desktops::OpenDialogs(client, program, depth, title).size(), std::size_t(depth))
          << "the dialogs opened and took the keyboard";
      program.Signal(SIGTERM);
      ASSERT_EQ(program.Wait(), 0) << program.Stderr();
      // The server and the window manager take the dialogs and their frames down after the
      // process has gone.
      int left = 0;
      bool clean =
          WaitFor([&] { return (left = Differing(client, before)) == 0; }, std::chrono::seconds(5));
      std::printf("pixels left with %d dialogs up: %-8s %d\n", depth, name.c_str(), left);
      desktops::KeepScreenshot(
          client.ReadScreen(RECT{0, 0, kWidth, kHeight}),
          "exit-with-" + std::to_string(depth) + "-dialogs-" + (wm.empty() ? "bare" : wm[0]));
      EXPECT_TRUE(clean) << left << " pixels left";
    }
  }
}

TEST_F(ExitLeavesNothing, OnTheOverlay) {
  EveryWayOutLeavesNothing("overlay", client, client.Root(), kEveryWayOut, {"--surface", "overlay"});
}

}  // namespace
