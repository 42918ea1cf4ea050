// The layer on a real X server, driven in this process: the same scene drawn on the x11 and
// the headless backends gives the same pixels; the window list follows real X windows; the
// surface is the root or our overlay as the desktop requires.
#include "support.h"

#include "resources/resources.h"
#include "win/headless/headless.h"
#include "win/drawing/objects.h"
#include "win/messages/queue_internal.h"
#include "win/windows/window_internal.h"
#include "win/win.h"
#include "win/x11/x11.h"

#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <xcb/damage.h>
#include <xcb/shape.h>
#include <xcb/sync.h>

#include <cstdlib>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// One server for this test program (each CTest test is a process of its own).
xtest::XServer& Server() {
  static xtest::TempHome home;
  static xtest::XServer server(kWidth, kHeight);
  return server;
}

void InstallX11(const std::string& surface = "") {
  ASSERT_TRUE(Server().Running());
  std::string why;
  ASSERT_TRUE(win::x11::Install(surface, why)) << why;
  SetProgramResources(&ProgramResourceTable);
}

// Runs the layer's loop until `done`, for at most 20 seconds.
bool PumpUntil(const std::function<bool()>& done) {
  return xtest::WaitFor([&] {
    win::PumpUntil(win::CurrentBackend().Now() + 5);
    return done();
  });
}

// A round trip on the layer's own connection: the server has carried out everything the
// layer sent before, so another client reads the result.
void SyncLayer() {
  win::CurrentBackend().Flush();
  win::x11::RoundTrip();
}

struct Listed {
  RECT rect;
  bool visible;
};

BOOL CollectWindow(HWND hwnd, LPARAM value) {
  auto* out = reinterpret_cast<std::vector<Listed>*>(value);
  win::WindowObject* w = win::FindWindow(hwnd);
  if (w && w->foreign) {
    RECT rc;
    GetWindowRect(hwnd, &rc);
    out->push_back(Listed{rc, IsWindowVisible(hwnd) != FALSE});
  }
  return TRUE;
}

// The other programs' windows as EnumWindows lists them, top first.
std::vector<Listed> ForeignWindows() {
  std::vector<Listed> out;
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&out));
  return out;
}

bool Lists(const RECT& rc, bool visible) {
  for (const Listed& l : ForeignWindows())
    if (l.rect == rc && l.visible == visible) return true;
  return false;
}

bool Contains(const RECT& rc, int x, int y) {
  return x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom;
}

// A scene that uses every way the layer puts pixels on the desktop: runs of pens and
// brushes, an icon through its mask, a copy out of and back into the desktop, a scroll and
// a repaint of the background.
void DrawScene() {
  HWND desktop = GetDesktopWindow();
  HDC dc = GetDC(desktop);
  HBRUSH red = CreateSolidBrush(RGB(200, 30, 40));
  HBRUSH green = CreateSolidBrush(RGB(20, 180, 60));
  RECT fill{10, 10, 260, 130};
  FillRect(dc, &fill, red);
  HPEN oldPen = SelectObject(dc, HPEN(GetStockObject(WHITE_PEN)));
  HBRUSH oldBrush = SelectObject(dc, green);
  Rectangle(dc, 220, 20, 330, 95);
  Ellipse(dc, 50, 150, 190, 265);
  MoveTo(dc, 5, 300);
  LineTo(dc, 600, 350);
  LineTo(dc, 320, 470);
  HICON icon = LoadIcon(GetProgramInstance(), "IcoFenmaw");
  DrawIcon(dc, 400, 200, icon);
  DrawIcon(dc, 150, 40, icon);
  DrawIcon(dc, 410, 250, icon);
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bmp = CreateCompatibleBitmap(dc, 64, 64);
  HBITMAP oldBmp = SelectObject(mem, bmp);
  // What a window covers reads differently on a real screen, so the copy reads the open desktop.
  BitBlt(mem, 0, 0, 64, 64, dc, 395, 240, SRCCOPY);
  BitBlt(dc, 520, 20, 64, 64, mem, 0, 0, SRCCOPY);
  RECT scroll{0, 0, 330, 280};
  ScrollWindowEx(desktop, 7, -5, &scroll, nullptr, HRGN(), nullptr, 0);
  RECT scrollBack{300, 150, 640, 400};
  ScrollWindowEx(desktop, -9, 11, &scrollBack, nullptr, HRGN(), nullptr, 0);
  RECT erase{100, 100, 170, 135};
  InvalidateRect(desktop, &erase, TRUE);
  UpdateWindow(desktop);
  SelectObject(mem, oldBmp);
  DeleteObject(bmp);
  DeleteDC(mem);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(red);
  DeleteObject(green);
  DestroyIcon(icon);
  ReleaseDC(desktop, dc);
}

TEST(X11Layer, SameSceneGivesTheSamePixelsAsTheHeadlessDesktop) {
  // The headless wallpaper becomes the root's background, so repainting means the same.
  win::headless::Install(win::headless::Options{kWidth, kHeight});
  win::Image wallpaper = win::headless::DesktopImage();
  ASSERT_TRUE(Server().Running());
  xtest::Client client;
  client.SetRootBackground(wallpaper);
  // A window of another program lies over part of the scene on both desktops.
  const RECT covered{240, 60, 420, 230};
  client.MakeWindow(covered, 0x3050A0);

  InstallX11("root");
  ASSERT_TRUE(PumpUntil([&] { return Lists(covered, true); }));
  DrawScene();
  SyncLayer();
  win::Image real = client.ReadScreen(RECT{0, 0, kWidth, kHeight});

  win::headless::Install(win::headless::Options{kWidth, kHeight});
  SetProgramResources(&ProgramResourceTable);
  win::headless::PlaceWindow(covered);
  DrawScene();
  const win::Image& expected = win::headless::DesktopImage();

  int differing = 0, drawn = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      if (Contains(covered, x, y)) {
        if (real.At(x, y) != 0xFF3050A0u) ++differing;  // the window itself, untouched
        continue;
      }
      if ((expected.At(x, y) | 0xFF000000u) != real.At(x, y)) {
        if (differing < 5) ADD_FAILURE() << "at " << x << "," << y << std::hex << " want " << expected.At(x, y) << " got " << real.At(x, y);
        ++differing;
      }
      if (expected.At(x, y) != wallpaper.At(x, y)) ++drawn;
    }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(drawn, 20000);  // the scene did draw, so equality says something
}

TEST(X11Layer, WindowListFollowsTheServer) {
  InstallX11("root");
  xtest::Client client;
  const RECT a{30, 40, 230, 190};
  const RECT b{100, 100, 400, 300};
  xcb_window_t wa = client.MakeWindow(a, 0xFF0000);
  xcb_window_t wb = client.MakeWindow(b, 0x00FF00);
  ASSERT_TRUE(PumpUntil([&] { return Lists(a, true) && Lists(b, true); }));
  {
    SCOPED_TRACE("stacking order, top first");
    std::vector<Listed> list = ForeignWindows();
    ASSERT_GE(list.size(), 2u);
    EXPECT_EQ(list[0].rect, b);
    EXPECT_EQ(list[1].rect, a);
    client.Raise(wa);
    ASSERT_TRUE(PumpUntil([&] { return ForeignWindows()[0].rect == a; }));
  }
  {
    SCOPED_TRACE("a moved window is listed where it went");
    client.Move(wa, 300, 20);
    RECT moved{300, 20, 500, 170};
    EXPECT_TRUE(PumpUntil([&] { return Lists(moved, true) && !Lists(a, true); }));
  }
  {
    SCOPED_TRACE("an unmapped window is not listed, nor is a destroyed one");
    client.Unmap(wb);
    EXPECT_TRUE(PumpUntil([&] { return !Lists(b, true) && !Lists(b, false); }));
    client.Map(wb);
    EXPECT_TRUE(PumpUntil([&] { return Lists(b, true); }));
    client.Destroy(wb);
    EXPECT_TRUE(PumpUntil([&] { return !Lists(b, true); }));
  }
  {
    SCOPED_TRACE("a client-side shadow is not part of the window");
    xcb_window_t w = client.MakeWindow(RECT{50, 250, 250, 400}, 0x808080, false);
    client.SetCardinals(w, "_GTK_FRAME_EXTENTS", {10, 12, 5, 20});
    client.Map(w);
    EXPECT_TRUE(PumpUntil([&] { return Lists(RECT{60, 255, 238, 380}, true); }));
  }
  {
    SCOPED_TRACE("the desktop shell's window is not a window of the region");
    xcb_window_t shell = client.MakeWindow(RECT{0, 0, 20, 20}, 0x101010, false);
    client.SetAtoms(shell, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DESKTOP"});
    client.Map(shell);
    xcb_window_t marker = client.MakeWindow(RECT{600, 400, 610, 410}, 0x101010);
    ASSERT_TRUE(PumpUntil([&] { return Lists(RECT{600, 400, 610, 410}, true); }));
    EXPECT_FALSE(Lists(RECT{0, 0, 20, 20}, true));
    client.Destroy(marker);
  }
  {
    SCOPED_TRACE("a frame counts with its client inside it, once");
    xcb_window_t frame = client.MakeWindow(RECT{400, 300, 600, 460}, 0x202020);
    xcb_window_t inner = client.MakeWindow(RECT{420, 320, 580, 440}, 0x404040);
    ASSERT_TRUE(PumpUntil([&] { return Lists(RECT{420, 320, 580, 440}, true); }));
    xcb_reparent_window(client.c(), inner, frame, 5, 20);
    client.Sync();
    EXPECT_TRUE(PumpUntil([&] {
      return Lists(RECT{400, 300, 600, 460}, true) && !Lists(RECT{420, 320, 580, 440}, true);
    }));
  }
}

TEST(X11Layer, NothingIsDrawnInsideAWindowAndItsLeftAreaIsRepainted) {
  ASSERT_TRUE(Server().Running());
  win::headless::Install(win::headless::Options{kWidth, kHeight});
  win::Image wallpaper = win::headless::DesktopImage();
  xtest::Client client;
  client.SetRootBackground(wallpaper);
  InstallX11("root");
  const RECT over{200, 150, 360, 280};
  xcb_window_t w = client.MakeWindow(over, 0x0000FF);
  ASSERT_TRUE(PumpUntil([&] { return Lists(over, true); }));
  HDC dc = GetDC(GetDesktopWindow());
  HBRUSH yellow = CreateSolidBrush(RGB(255, 255, 0));
  RECT all{0, 0, kWidth, kHeight};
  FillRect(dc, &all, yellow);
  ReleaseDC(GetDesktopWindow(), dc);
  SyncLayer();
  // Unmapping shows what the desktop holds under the window: never the yellow.
  client.Unmap(w);
  ASSERT_TRUE(PumpUntil([&] { return !Lists(over, true); }));
  SyncLayer();
  client.Sync();
  win::Image screen = client.ReadScreen(all);
  int yellowInside = 0, wrongOutside = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      bool inside = Contains(over, x, y);
      if (inside && screen.At(x, y) == 0xFFFFFF00u) ++yellowInside;
      if (inside && screen.At(x, y) != (wallpaper.At(x, y) | 0xFF000000u)) ++wrongOutside;
      if (!inside && screen.At(x, y) != 0xFFFFFF00u) ++wrongOutside;
    }
  EXPECT_EQ(yellowInside, 0);
  EXPECT_EQ(wrongOutside, 0);
}

TEST(X11Layer, TheScreenSaverSwitchReadsTheServersTimeout) {
  InstallX11("root");
  xtest::Client client;
  const struct {
    const char* reason;
    std::int16_t timeout;
    BOOL active;
  } cases[] = {{"a timeout set: the saver is on", 600, TRUE}, {"no timeout: it is off", 0, FALSE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    xcb_set_screen_saver(client.c(), c.timeout, 600, XCB_BLANKING_PREFERRED, XCB_EXPOSURES_DEFAULT);
    client.Sync();
    BOOL active = !c.active;
    EXPECT_TRUE(SystemParametersInfo(SPI_GETSCREENSAVEACTIVE, 0, &active, 0));
    EXPECT_EQ(active, c.active);
  }
}

// While a widget of Qt's is up, Qt's own timers (a dialog's, a menu's) fire on time in the
// program's loop, also long after Qt last handled anything: the wait is Qt's then, not the
// program's own, from the first wait after the widget shows.
TEST(X11Layer, QtsTimersFireWhileOneOfItsWidgetsIsUp) {
  InstallX11("root");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round ? "shown again" : "shown");
    win::PumpUntil(win::CurrentBackend().Now() + 50);  // waits with none up
    QWidget widget;
    widget.resize(120, 80);
    widget.show();
    // Past the second in which the wait is Qt's anyway after Qt last ran.
    bool fired = false;
    QTimer::singleShot(1500, [&] { fired = true; });
    for (int i = 0; i < 100 && !fired; ++i) win::PumpUntil(win::CurrentBackend().Now() + 50);
    EXPECT_TRUE(fired) << "Qt's timer with a widget up";
    widget.hide();
  }
}

struct SurfaceCase {
  const char* reason;
  const char* option;
  bool compositor;
  bool desktopShell;
  bool overlay;
};

TEST(X11Layer, SurfaceIsTheRootUnlessSomethingHidesIt) {
  const SurfaceCase cases[] = {
      {"a plain desktop: the root", "", false, false, false},
      {"a compositor owns the selection: our overlay", "", true, false, true},
      {"a desktop shell's window covers the root: our overlay", "", false, true, true},
      {"forced to the root despite a compositor", "root", true, false, false},
      {"forced to the overlay on a plain desktop", "overlay", false, false, true},
  };
  ASSERT_TRUE(Server().Running());
  for (const SurfaceCase& c : cases) {
    SCOPED_TRACE(c.reason);
    auto client = std::make_unique<xtest::Client>();
    xcb_window_t shell = XCB_NONE;
    if (c.compositor) client->OwnSelection("_NET_WM_CM_S0");
    if (c.desktopShell) {
      shell = client->MakeWindow(RECT{0, 0, kWidth, kHeight}, 0x204060, false);
      client->SetAtoms(shell, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DESKTOP"});
      client->Map(shell);
    }
    InstallX11(c.option);
    EXPECT_EQ(win::x11::UsesOverlay(), c.overlay);
    xcb_window_t surface = win::x11::SurfaceWindow();
    if (!c.overlay) {
      EXPECT_EQ(surface, client->Root());
    } else {
      ASSERT_NE(surface, client->Root());
      client->Sync();
      EXPECT_TRUE(xtest::WaitFor([&] { return client->Viewable(surface); }));
      EXPECT_EQ(client->Geometry(surface), (RECT{0, 0, kWidth, kHeight}));
      xtest::Reply<xcb_shape_get_rectangles_reply_t> input(xcb_shape_get_rectangles_reply(
          client->c(), xcb_shape_get_rectangles(client->c(), surface, XCB_SHAPE_SK_INPUT), nullptr));
      ASSERT_TRUE(input);
      EXPECT_EQ(input->rectangles_len, 0u) << "clicks must fall through";
      std::vector<xcb_window_t> stack = client->Children(client->Root());
      auto at = std::find(stack.begin(), stack.end(), surface);
      ASSERT_NE(at, stack.end());
      if (shell) {
        EXPECT_LT(std::find(stack.begin(), stack.end(), shell), at) << "above the shell";
      }
      // What the program draws shows on the screen.
      HDC dc = GetDC(GetDesktopWindow());
      HBRUSH b = CreateSolidBrush(RGB(250, 10, 200));
      RECT r{300, 200, 340, 230};
      FillRect(dc, &r, b);
      DeleteObject(b);
      ReleaseDC(GetDesktopWindow(), dc);
      SyncLayer();
      EXPECT_EQ(client->ReadScreen(r).At(5, 5), 0xFFFA0AC8u);
    }
    win::headless::Install();  // the x11 backend goes, and its overlay with it
    client.reset();            // and the compositor's selection with the client
  }
}

// The extended frame counter of `window` (the second of _NET_WM_SYNC_REQUEST_COUNTER), and
// its value; -1 when there is none.
std::int64_t FrameCounterValue(xtest::Client& client, xcb_window_t window) {
  xcb_connection_t* c = client.c();
  xtest::Reply<xcb_get_property_reply_t> p(xcb_get_property_reply(
      c, xcb_get_property(c, 0, window, client.Atom("_NET_WM_SYNC_REQUEST_COUNTER"), XCB_ATOM_CARDINAL, 0, 2),
      nullptr));
  if (!p || xcb_get_property_value_length(p.get()) != 8) return -1;
  xcb_sync_counter_t extended = static_cast<const std::uint32_t*>(xcb_get_property_value(p.get()))[1];
  xtest::Reply<xcb_sync_query_counter_reply_t> v(
      xcb_sync_query_counter_reply(c, xcb_sync_query_counter(c, extended), nullptr));
  if (!v) return -1;
  return std::int64_t(std::uint64_t(std::uint32_t(v->counter_value.hi)) << 32 | v->counter_value.lo);
}

// Plays the compositor's part after a paint, with a damage record of `window` (as a
// compositor keeps one): what was reported so far is taken as read, then _NET_WM_FRAME_DRAWN
// for `serial` goes to the window's owner as mutter sends it. Once the layer has read it and
// the server has carried out what the layer did about it, the areas of `window` reported
// damaged since.
std::vector<RECT> DamagedAfterFrameDrawn(xtest::Client& client, xcb_window_t window, std::int64_t serial) {
  xcb_connection_t* c = client.c();
  client.Sync();
  while (xcb_generic_event_t* e = xcb_poll_for_event(c)) std::free(e);
  xcb_client_message_event_t ev{};
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = window;
  ev.type = client.Atom("_NET_WM_FRAME_DRAWN");
  ev.data.data32[0] = std::uint32_t(serial);
  ev.data.data32[1] = std::uint32_t(std::uint64_t(serial) >> 32);
  xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
  client.Sync();
  win::x11::RoundTrip();  // the message is in the layer's queue
  win::CurrentBackend().Wait(win::CurrentBackend().Now());  // read, as the loop reads between Steps
  SyncLayer();
  client.Sync();
  const std::uint8_t notify = xcb_get_extension_data(c, &xcb_damage_id)->first_event + XCB_DAMAGE_NOTIFY;
  std::vector<RECT> areas;
  while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
    if ((e->response_type & ~0x80) == notify) {
      auto* d = reinterpret_cast<xcb_damage_notify_event_t*>(e);
      if (d->drawable == window)
        areas.push_back(RECT{d->area.x, d->area.y, d->area.x + d->area.width, d->area.y + d->area.height});
    }
    std::free(e);
  }
  return areas;
}

RECT Bounds(const std::vector<RECT>& rects) {
  if (rects.empty()) return RECT{};
  RECT b = rects.front();
  for (const RECT& r : rects)
    b = RECT{std::min(b.left, r.left), std::min(b.top, r.top), std::max(b.right, r.right), std::max(b.bottom, r.bottom)};
  return b;
}

// Mutter reads a window's pixels before it acknowledges their damage, on another connection:
// what the layer draws between the two would be acknowledged unseen. So on its 32-bit overlay
// each flush of drawing marks a frame (an even value of the extended frame counter), and when
// the compositor says it has shown a frame, what was drawn since its last such word is
// reported damaged again: no pixel changes, the compositor reads them anew. Here the test
// is that compositor: named Mutter, owning the selection, sending the frame-drawn messages.
TEST(X11Layer, UnderMutterWhatWasDrawnSinceTheLastShownFrameIsReportedAgainWhenOneIsShown) {
  ASSERT_TRUE(Server().Running());
  auto client = std::make_unique<xtest::Client>();
  const xcb_query_extension_reply_t* damageExt = xcb_get_extension_data(client->c(), &xcb_damage_id);
  ASSERT_TRUE(damageExt && damageExt->present);
  free(xcb_damage_query_version_reply(client->c(), xcb_damage_query_version(client->c(), 1, 1), nullptr));
  xcb_window_t check = client->MakeWindow(RECT{0, 0, 1, 1}, 0, false);
  const char name[] = "Mutter";
  xcb_change_property(client->c(), XCB_PROP_MODE_REPLACE, check, client->Atom("_NET_WM_NAME"),
                      client->Atom("UTF8_STRING"), 8, sizeof name - 1, name);
  for (xcb_window_t w : {client->Root(), check})
    xcb_change_property(client->c(), XCB_PROP_MODE_REPLACE, w, client->Atom("_NET_SUPPORTING_WM_CHECK"),
                        XCB_ATOM_WINDOW, 32, 1, &check);
  client->OwnSelection("_NET_WM_CM_S0");
  InstallX11();
  ASSERT_TRUE(win::x11::UsesOverlay());
  const xcb_window_t overlay = win::x11::SurfaceWindow();
  xtest::Reply<xcb_get_geometry_reply_t> geometry(
      xcb_get_geometry_reply(client->c(), xcb_get_geometry(client->c(), overlay), nullptr));
  ASSERT_TRUE(geometry);
  ASSERT_EQ(geometry->depth, 32) << "the overlay mutter sees through";
  SyncLayer();
  // A new record on a window reports the window whole: taken as read by the first look.
  xcb_damage_damage_t damage = xcb_generate_id(client->c());
  xcb_damage_create(client->c(), damage, overlay, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
  std::int64_t serial = FrameCounterValue(*client, overlay);
  ASSERT_GE(serial, 0) << "the overlay names its frame counters";
  EXPECT_EQ(serial % 2, 0) << "no frame half drawn";

  {
    SCOPED_TRACE("the first frame: the overlay's whole first picture is reported again");
    EXPECT_EQ(Bounds(DamagedAfterFrameDrawn(*client, overlay, serial)), (RECT{0, 0, kWidth, kHeight}));
  }
  const RECT mark{100, 100, 120, 110};
  {
    SCOPED_TRACE("a mark drawn since: a new frame, and the mark alone reported again");
    HDC dc = GetDC(GetDesktopWindow());
    HBRUSH brush = CreateSolidBrush(RGB(250, 10, 200));
    FillRect(dc, &mark, brush);
    DeleteObject(brush);
    ReleaseDC(GetDesktopWindow(), dc);
    SyncLayer();
    std::int64_t now = FrameCounterValue(*client, overlay);
    EXPECT_GT(now, serial) << "the drawing marked a frame";
    EXPECT_EQ(now % 2, 0) << "a whole one";
    serial = now;
    EXPECT_EQ(Bounds(DamagedAfterFrameDrawn(*client, overlay, serial)), mark);
    EXPECT_EQ(client->ReadScreen(mark).At(5, 5), 0xFFFA0AC8u) << "and the mark unchanged by it";
    // What the compositor blends: an opaque pixel has alpha 0xFF and the exact colour.
    xtest::Reply<xcb_get_image_reply_t> px(xcb_get_image_reply(
        client->c(), xcb_get_image(client->c(), XCB_IMAGE_FORMAT_Z_PIXMAP, overlay, 105, 105, 1, 1, ~0u), nullptr));
    ASSERT_TRUE(px && xcb_get_image_data_length(px.get()) == 4);
    const std::uint8_t* b = xcb_get_image_data(px.get());
    const bool msb = xcb_get_setup(client->c())->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    const std::uint32_t pixel = msb ? std::uint32_t(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3]
                                    : std::uint32_t(b[3]) << 24 | b[2] << 16 | b[1] << 8 | b[0];
    EXPECT_EQ(pixel, 0xFFFA0AC8u);
  }
  {
    SCOPED_TRACE("nothing drawn since: nothing reported, and no new frame");
    EXPECT_TRUE(DamagedAfterFrameDrawn(*client, overlay, serial).empty());
    EXPECT_EQ(FrameCounterValue(*client, overlay), serial);
  }
  xcb_damage_destroy(client->c(), damage);
  win::headless::Install();
  client.reset();
}

}  // namespace
