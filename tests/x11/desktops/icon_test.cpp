// The real program's icon on a real X server, read from the framebuffer: the desktop shows
// through its transparent pixels and the title shows whole; every pixel of its cell and title
// box takes the pointer; its slot lies at the bottom left of the work area (a published
// _NET_WORKAREA, and openbox under a panel that reserves a strut); drag and the menu's Move
// move it; and another client can neither destroy, unmap nor push it out of the user's reach.
#include "desktop.h"
#include "drive.h"

#include "resources/resources.h"
#include "win/headless/headless.h"
#include "win/icon/icon_layout.h"
#include "win/drawing/objects.h"

#include <gtest/gtest.h>

#include <xcb/xtest.h>

#include <csignal>
#include <functional>

namespace {

using namespace xtest;
using desktops::Helper;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr const char* kTitle = "Fennimaw";
constexpr std::uint32_t kRootColour = 0x3A6EA5;  // a user's blue, not black

// The icon's cell and title box where the layer lays the first slot of `work` out.
struct IconPlace {
  RECT cell, title, frame;
};

IconPlace PlaceAt(POINT topLeft) {
  win::WindowObject w;
  w.minimized = true;
  w.title = kTitle;
  w.minPosition = topLeft;
  return IconPlace{win::IconCell(topLeft), win::IconTitleRect(w), win::IconFrameRect(w)};
}

IconPlace FirstSlot(const RECT& work) { return PlaceAt(win::IconSlotOrigin(work, 0)); }

// IcoFenmaw as the program loads it (0xAARRGGBB; alpha 0 where it is transparent).
win::Image IcoFenmaw() {
  win::headless::Install();
  SetProgramResources(&ProgramResourceTable);
  HICON h = LoadIcon(GetProgramInstance(), "IcoFenmaw");
  win::IconObject* icon = win::Handles().Find<win::IconObject>(h, win::ObjectKind::Icon);
  return icon ? icon->image : win::Image();
}

void SetRootColour(Client& client, std::uint32_t rgb) {
  xcb_change_window_attributes(client.c(), client.Root(), XCB_CW_BACK_PIXEL, &rgb);
  xcb_clear_area(client.c(), 0, client.Root(), 0, 0, 0, 0);
  client.Sync();
}

// The program's icon window: shown, named, of its process.
xcb_window_t WaitForIcon(Client& client, pid_t pid) {
  xcb_window_t icon = XCB_NONE;
  WaitFor([&] { return (icon = client.WindowOf(pid, kTitle)) != XCB_NONE; });
  return icon;
}

::testing::AssertionResult IconAt(Client& client, pid_t pid, const RECT& frame) {
  RECT seen{};
  bool there = WaitFor([&] {
    xcb_window_t icon = client.WindowOf(pid, kTitle);
    seen = icon != XCB_NONE ? client.Geometry(icon) : RECT{};
    return icon != XCB_NONE && seen == frame;
  });
  if (there) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the icon's window lies at " << seen.left << "," << seen.top << " "
                                       << seen.right - seen.left << "x" << seen.bottom - seen.top << ", not at "
                                       << frame.left << "," << frame.top;
}

// Pixels of the cell that differ from the icon's own, or from the desktop `ground` where
// the icon is transparent.
int WrongCellPixels(const win::Image& shown, const win::Image& icon,
                    const std::function<std::uint32_t(int x, int y)>& ground) {
  int wrong = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      std::uint32_t px = icon.At(x, y);
      std::uint32_t want = (px >> 24) ? (px | 0xFF000000u) : (0xFF000000u | ground(x, y));
      wrong += shown.At(x, y) != want;
    }
  return wrong;
}

// The title reads whole: the box is white with dark ink inside, and no ink touches its left
// or right edge (a title cut at its ends runs into them). Waits for the title to be painted.
::testing::AssertionResult TitleWhole(Client& client, const RECT& title) {
  int ink = 0, edgeInk = 0;
  bool whole = WaitFor([&] {
    win::Image box = client.ReadScreen(title);
    ink = edgeInk = 0;
    for (int y = 0; y < box.height; ++y)
      for (int x = 0; x < box.width; ++x) {
        bool dark = (box.At(x, y) & 0xFFFFFF) != 0xFFFFFF;
        ink += dark;
        if (dark && (x <= 1 || x >= box.width - 2)) ++edgeInk;
      }
    return ink > 40 && edgeInk == 0;
  });
  if (whole) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << ink << " pixels of ink in the title box, " << edgeInk
                                       << " of them at its ends: the title is cut or missing";
}

// The height of the work area the window manager publishes for its first desktop; 0 for none.
int WorkAreaHeight(Client& client) {
  Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
      client.c(), xcb_get_property(client.c(), 0, client.Root(), client.Atom("_NET_WORKAREA"), XCB_ATOM_CARDINAL, 0, 4),
      nullptr));
  if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) < 16) return 0;
  return int(static_cast<std::uint32_t*>(xcb_get_property_value(r.get()))[3]);
}

// Another client holds the pointer: our own grab is refused.
bool PointerHeld(Client& client) {
  Reply<xcb_grab_pointer_reply_t> r(xcb_grab_pointer_reply(
      client.c(),
      xcb_grab_pointer(client.c(), 0, client.Root(), 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE,
                       XCB_NONE, XCB_CURRENT_TIME),
      nullptr));
  bool held = r && r->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
  if (r && r->status == XCB_GRAB_STATUS_SUCCESS) xcb_ungrab_pointer(client.c(), XCB_CURRENT_TIME);
  client.Sync();
  return held;
}

void Button(Client& client, bool down) {
  xcb_test_fake_input(client.c(), down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME,
                      XCB_NONE, 0, 0, 0);
  client.Sync();
}

// A shown window of the program other than its icon and its dialogs: the system menu.
xcb_window_t ShownMenu(Client& client, pid_t pid) {
  for (xcb_window_t w : client.Children(client.Root()))
    if (client.Viewable(w) && client.Cardinal(w, "_NET_WM_PID") == std::uint32_t(pid) &&
        client.Text(w, "_NET_WM_NAME") != kTitle)
      return w;
  return XCB_NONE;
}

bool MenuShown(Client& client, pid_t pid) { return ShownMenu(client, pid) != XCB_NONE; }

// The program's main dialog, a child of the root or inside a window manager's frame.
xcb_window_t FindMainDialog(Client& client, pid_t pid) {
  if (xcb_window_t w = FindDialog(client, pid, kTitle)) return w;
  for (xcb_window_t frame : client.Children(client.Root()))
    for (xcb_window_t w : client.Children(frame)) {
      if (!client.Viewable(w) || client.Cardinal(w, "_NET_WM_PID") != std::uint32_t(pid)) continue;
      if (client.Text(w, "_NET_WM_NAME") == kTitle && client.Geometry(w).right - client.Geometry(w).left > 120) return w;
    }
  return XCB_NONE;
}

void OpensTheMainDialog(Client& client, const Program& program, POINT at) {
  client.Click(at.x, at.y, 2);
  xcb_window_t dialog = XCB_NONE;
  WaitFor([&] { return (dialog = FindMainDialog(client, program.Pid())) != XCB_NONE; });
  ASSERT_NE(dialog, XCB_NONE) << "a double click at " << at.x << "," << at.y;
  ASSERT_TRUE(WaitForFocus(client, dialog));
  Press(client, kKeyEscape);
  EXPECT_TRUE(WaitFor([&] { return !client.Viewable(dialog); }));
  EXPECT_NE(WaitForIcon(client, program.Pid()), XCB_NONE) << "the icon is back";
}

TEST(X11Icon, TheDesktopShowsThroughTheTransparentPixelsAndTheTitleShowsWhole) {
  const win::Image icon = IcoFenmaw();
  ASSERT_EQ(icon.width, 32);
  // A wallpaper of tiles, so that a ground painted in one colour shows as well.
  win::Image tiles(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) tiles.At(x, y) = (((x >> 2) + (y >> 2)) & 1) ? 0xFFC08040u : 0xFF2060A0u;
  struct Case {
    const char* name;
    bool openbox;
    bool wallpaper;
    bool overlay;  // the program draws on an overlay of its own, which is no parent of the icon
  } cases[] = {{"icon-plain-root", false, false, false},
               {"icon-wallpaper", false, true, false},
               {"icon-openbox", true, false, false},
               {"icon-overlay", false, false, true},
               {"icon-overlay-wallpaper", false, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempHome home;
    XServer server(kWidth, kHeight);
    ASSERT_TRUE(server.Running());
    Client client;
    if (c.wallpaper) client.SetRootBackground(tiles);
    else SetRootColour(client, kRootColour);
    std::unique_ptr<Helper> wm;
    if (c.openbox) wm = std::make_unique<Helper>(std::vector<std::string>{"openbox"});
    Program program(c.overlay ? std::vector<std::string>{"--surface", "overlay", "0"} : std::vector<std::string>{"0"});
    ASSERT_NE(WaitForIcon(client, program.Pid()), XCB_NONE);
    IconPlace place = FirstSlot(RECT{0, 0, kWidth, kHeight});
    // What the desktop shows away from the icon, in one colour: the root's, or the overlay's.
    std::uint32_t plain = kRootColour;
    if (c.overlay && !c.wallpaper) {
      ASSERT_TRUE(WaitFor([&] { return (plain = client.ReadScreen(RECT{kWidth - 5, 5, kWidth - 4, 6}).At(0, 0) & 0xFFFFFF) != 0; }));
    }
    auto ground = [&](int x, int y) {
      int sx = place.cell.left + x, sy = place.cell.top + y;
      return c.wallpaper ? tiles.At(sx, sy) & 0xFFFFFF : plain;
    };
    int wrong = -1;
    EXPECT_TRUE(WaitFor([&] { return (wrong = WrongCellPixels(client.ReadScreen(place.cell), icon, ground)) == 0; }))
        << wrong << " pixels of the cell differ";
    EXPECT_TRUE(TitleWhole(client, place.title));
    // Beside the title box the desktop shows: nothing of the title outside it.
    for (int y = place.title.top; y < place.title.bottom; ++y)
      for (int x : {int(place.title.left) - 1, int(place.title.right)})
        EXPECT_EQ(client.ReadScreen(RECT{x, y, x + 1, y + 1}).At(0, 0), 0xFF000000u | ground(x - place.cell.left, y - place.cell.top));
    RECT around{0, place.frame.top - 40, place.frame.right + 60, kHeight};
    desktops::KeepScreenshot(client.ReadScreen(around), c.name);
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0);
  }
}

TEST(X11Icon, ADoubleClickAnywhereOnTheCellOrTitleAndTheMenusRestoreOpenTheMainDialog) {
  TempHome home;
  XServer server(kWidth, kHeight);
  ASSERT_TRUE(server.Running());
  Client client;
  SetRootColour(client, kRootColour);
  Program program({"0"});
  ASSERT_NE(WaitForIcon(client, program.Pid()), XCB_NONE);
  IconPlace place = FirstSlot(RECT{0, 0, kWidth, kHeight});
  const POINT points[] = {
      {place.cell.left + 16, place.cell.top + 16},     // the icon's transparent middle
      {place.cell.left, place.cell.top},               // its top-left corner
      {place.cell.right - 1, place.cell.bottom - 1},   // its bottom-right corner
      {place.title.left, place.title.bottom - 1},      // the title box's far ends
      {place.title.right - 1, place.title.top},
  };
  for (POINT p : points) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    OpensTheMainDialog(client, program, p);
  }
  // The menu's Restore opens it as well.
  client.Click(place.cell.left + 16, place.cell.top + 16);
  ASSERT_TRUE(WaitFor([&] { return MenuShown(client, program.Pid()); })) << "a click opens the menu";
  Press(client, 'r');
  xcb_window_t dialog = XCB_NONE;
  ASSERT_TRUE(WaitFor([&] { return (dialog = FindMainDialog(client, program.Pid())) != XCB_NONE; }));
  ASSERT_TRUE(WaitForFocus(client, dialog));
  Press(client, kKeyEscape);
  ASSERT_TRUE(WaitFor([&] { return !client.Viewable(dialog) && !MenuShown(client, program.Pid()); }));
  ASSERT_NE(WaitForIcon(client, program.Pid()), XCB_NONE);
  // Outside them the desktop takes the click: no dialog, no menu.
  client.Click(place.title.right, place.title.top, 2);
  client.Click(place.cell.left - 1, place.cell.top + 16, 2);
  xcb_window_t opened = XCB_NONE;
  EXPECT_FALSE(WaitFor([&] {
    opened = FindDialog(client, program.Pid(), kTitle);
    if (!opened) opened = ShownMenu(client, program.Pid());
    return opened != XCB_NONE;
  }, std::chrono::milliseconds(1500))) << "opened: \"" << client.Text(opened, "_NET_WM_NAME") << "\" "
                                       << client.Geometry(opened).left << "," << client.Geometry(opened).top;
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(), 0);
}

TEST(X11Icon, TheSlotLiesAtTheBottomLeftOfThePublishedWorkAreaAndFollowsIt) {
  TempHome home;
  XServer server(kWidth, kHeight);
  ASSERT_TRUE(server.Running());
  Client client;
  SetRootColour(client, kRootColour);
  client.SetCardinals(client.Root(), "_NET_WORKAREA", {0, 0, kWidth, kHeight - 30});
  Program program({"0"});
  ASSERT_NE(WaitForIcon(client, program.Pid()), XCB_NONE);
  struct Step {
    const char* why;
    std::function<void()> change;
    RECT work;
  } steps[] = {
      {"published at the start: a 30-pixel panel", [] {}, RECT{0, 0, kWidth, kHeight - 30}},
      {"changed: a taller panel", [&] { client.SetCardinals(client.Root(), "_NET_WORKAREA", {0, 0, kWidth, kHeight - 60}); },
       RECT{0, 0, kWidth, kHeight - 60}},
      {"the second desktop's, once it is the current one",
       [&] {
         client.SetCardinals(client.Root(), "_NET_WORKAREA", {0, 0, kWidth, kHeight - 60, 40, 0, kWidth - 40, kHeight - 20});
         client.SetCardinals(client.Root(), "_NET_CURRENT_DESKTOP", {1});
       },
       RECT{40, 0, kWidth, kHeight - 20}},
      {"gone: the screen", [&] { xcb_delete_property(client.c(), client.Root(), client.Atom("_NET_WORKAREA")); client.Sync(); },
       RECT{0, 0, kWidth, kHeight}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.why);
    s.change();
    IconPlace place = FirstSlot(s.work);
    EXPECT_TRUE(IconAt(client, program.Pid(), place.frame));
    EXPECT_TRUE(TitleWhole(client, place.title));
  }
  OpensTheMainDialog(client, program, POINT{FirstSlot(RECT{0, 0, kWidth, kHeight}).cell.left + 16,
                                            FirstSlot(RECT{0, 0, kWidth, kHeight}).cell.top + 16});
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(), 0);
}

TEST(X11Icon, UnderOpenboxAPanelsStrutKeepsTheTitleInView) {
  TempHome home;
  XServer server(kWidth, kHeight);
  ASSERT_TRUE(server.Running());
  Client client;
  SetRootColour(client, kRootColour);
  // A panel along the bottom, 30 pixels high, reserving its strut as panels do; there before
  // the window manager, which takes in what it finds at its start.
  const RECT panelRect{0, kHeight - 30, kWidth, kHeight};
  xcb_window_t panel = xcb_generate_id(client.c());
  std::uint32_t dark = 0x202020;
  xcb_create_window(client.c(), XCB_COPY_FROM_PARENT, panel, client.Root(), panelRect.left, panelRect.top,
                    kWidth, 30, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, client.Screen()->root_visual,
                    XCB_CW_BACK_PIXEL, &dark);
  std::uint32_t hints[18] = {1 | 2, 0, std::uint32_t(panelRect.top), kWidth, 30};  // USPosition | USSize
  xcb_change_property(client.c(), XCB_PROP_MODE_REPLACE, panel, XCB_ATOM_WM_NORMAL_HINTS,
                      XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
  client.SetAtoms(panel, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DOCK"});
  client.SetCardinals(panel, "_NET_WM_STRUT", {0, 0, 0, 30});
  client.SetCardinals(panel, "_NET_WM_STRUT_PARTIAL", {0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 0, kWidth - 1});
  client.Map(panel);
  Helper wm({"openbox"});
  ASSERT_TRUE(WaitFor([&] { return WorkAreaHeight(client) == kHeight - 30; })) << "openbox leaves the panel its strut";
  Program program({"0"});
  ASSERT_NE(WaitForIcon(client, program.Pid()), XCB_NONE);
  IconPlace place = FirstSlot(RECT{0, 0, kWidth, kHeight - 30});
  EXPECT_TRUE(IconAt(client, program.Pid(), place.frame));
  EXPECT_LE(place.frame.bottom, panelRect.top);
  EXPECT_TRUE(TitleWhole(client, place.title));
  desktops::KeepScreenshot(client.ReadScreen(RECT{0, kHeight - 140, 200, kHeight}), "icon-under-panel");
  desktops::KeepScreenshot(client.ReadScreen(RECT{0, 0, kWidth, kHeight}), "icon-under-panel-whole");
  OpensTheMainDialog(client, program, POINT{place.cell.left + 16, place.cell.top + 16});
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(), 0);
}

TEST(X11Icon, DragAndTheMenusMoveMoveTheIcon) {
  TempHome home;
  XServer server(kWidth, kHeight);
  ASSERT_TRUE(server.Running());
  Client client;
  SetRootColour(client, kRootColour);
  Program program({"0"});
  ASSERT_NE(WaitForIcon(client, program.Pid()), XCB_NONE);
  IconPlace start = FirstSlot(RECT{0, 0, kWidth, kHeight});
  POINT grip{start.cell.left + 16, start.cell.top + 16};

  // A drag: press, pull, let go.
  desktops::MovePointer(client, grip.x, grip.y);
  Button(client, true);
  for (int i = 1; i <= 10; ++i) desktops::MovePointer(client, grip.x + 20 * i, grip.y - 15 * i);
  Button(client, false);
  IconPlace dragged = PlaceAt(POINT{start.cell.left + 200, start.cell.top - 150});
  EXPECT_TRUE(WaitFor([&] { return IconAt(client, program.Pid(), dragged.frame); })) << "the icon is where it was dragged to";

  // The menu's Move: the icon follows the pointer from wherever it is, until a click.
  client.Click(dragged.cell.left + 16, dragged.cell.top + 16);
  ASSERT_TRUE(WaitFor([&] { return MenuShown(client, program.Pid()); })) << "a click opens the menu";
  Press(client, 'm');
  ASSERT_TRUE(WaitFor([&] { return !MenuShown(client, program.Pid()); }));
  ASSERT_TRUE(WaitFor([&] { return PointerHeld(client); })) << "the icon holds the pointer";
  // It goes with the pointer from where the pointer was when the Move began: on the icon.
  for (int i = 1; i <= 10; ++i) desktops::MovePointer(client, grip.x + 200 - 10 * i, grip.y - 150 + 5 * i);
  IconPlace moved = PlaceAt(POINT{dragged.cell.left - 100, dragged.cell.top + 50});
  EXPECT_TRUE(WaitFor([&] { return IconAt(client, program.Pid(), moved.frame); })) << "the icon follows the pointer";
  client.Click(grip.x + 100, grip.y - 100);
  desktops::MovePointer(client, 100, 100);
  EXPECT_FALSE(WaitFor([&] { return !IconAt(client, program.Pid(), moved.frame) || MenuShown(client, program.Pid()); },
                       std::chrono::milliseconds(1000)))
      << "the click puts it down: it stays, and the click opens no menu";
  // Where it lies now, it opens as it did in its slot.
  OpensTheMainDialog(client, program, POINT{moved.cell.left + 16, moved.cell.top + 16});
  EXPECT_TRUE(IconAt(client, program.Pid(), moved.frame)) << "and comes back to the place the user chose";
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(), 0);
}

TEST(X11Icon, AnotherClientCannotTakeTheIconOutOfReach) {
  TempHome home;
  XServer server(kWidth, kHeight);
  ASSERT_TRUE(server.Running());
  Client client;
  SetRootColour(client, kRootColour);
  Program program({"0"});
  ASSERT_NE(WaitForIcon(client, program.Pid()), XCB_NONE);
  IconPlace place = FirstSlot(RECT{0, 0, kWidth, kHeight});
  struct Case {
    const char* what;
    std::function<void(xcb_window_t)> doIt;
  } cases[] = {
      {"destroyed", [&](xcb_window_t w) { client.Destroy(w); }},
      {"unmapped", [&](xcb_window_t w) { client.Unmap(w); }},
      {"moved off the screen", [&](xcb_window_t w) { client.Move(w, -500, -500); }},
      {"moved half off the screen", [&](xcb_window_t w) { client.Move(w, -30, kHeight - 20); }},
      {"destroyed again", [&](xcb_window_t w) { client.Destroy(w); }},
  };
  const win::Image icon = IcoFenmaw();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    xcb_window_t before = WaitForIcon(client, program.Pid());
    ASSERT_NE(before, XCB_NONE);
    c.doIt(before);
    EXPECT_TRUE(IconAt(client, program.Pid(), place.frame)) << "the icon is back in its place" << program.Stderr();
    EXPECT_TRUE(WaitFor([&] {
      return WrongCellPixels(client.ReadScreen(place.cell), icon, [](int, int) { return kRootColour; }) == 0;
    })) << "and shows on the screen";
    EXPECT_TRUE(program.Alive());
  }
  OpensTheMainDialog(client, program, POINT{place.cell.left + 16, place.cell.top + 16});
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(), 0) << program.Stderr();
  // The windows another client destroyed are never touched again: no X error on Qt's side.
  EXPECT_EQ(program.Stderr().find("XCB error"), std::string::npos) << program.Stderr();
}

TEST(X11Icon, OnADesktopInAWindowTheSlotFollowsTheWindowsSize) {
  TempHome home;
  XServer server(kWidth, kHeight);
  ASSERT_TRUE(server.Running());
  Client client;
  Program program({"--window=400x300", "0"});
  // The desktop's window, and the icon inside it (its place is in the window's coordinates).
  xcb_window_t desk = XCB_NONE;
  ASSERT_TRUE(WaitFor([&] {
    for (xcb_window_t w : client.Children(client.Root()))
      if (client.Viewable(w) && client.Cardinal(w, "_NET_WM_PID") == std::uint32_t(program.Pid()) &&
          client.Text(w, "WM_CLASS").compare(0, 17, std::string("fennimaw\0Fennimaw", 17)) == 0)
        desk = w;
    return desk != XCB_NONE;
  }));
  auto iconIn = [&](const RECT& frame) {
    return WaitFor([&] {
      for (xcb_window_t w : client.Children(desk))
        if (client.Viewable(w) && client.Text(w, "_NET_WM_NAME") == kTitle && client.Geometry(w) == frame) return true;
      return false;
    });
  };
  EXPECT_TRUE(iconIn(FirstSlot(RECT{0, 0, 400, 300}).frame));
  std::uint32_t size[] = {500, 260};
  xcb_configure_window(client.c(), desk, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
  client.Sync();
  EXPECT_TRUE(iconIn(FirstSlot(RECT{0, 0, 500, 260}).frame)) << "at the bottom of the window as it is now";
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(), 0);
}

}  // namespace
