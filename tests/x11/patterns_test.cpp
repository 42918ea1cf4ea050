// Every pattern through the program's own code on a real X server and on the headless
// desktop, from the same seed for the same number of Steps: the root shows exactly the
// pixels the headless desktop holds, wherever no window covers it. And the real program
// started with --seed on X draws the frames that --snapshot draws from that seed.
#include "support.h"

#include "patterns/nyoro/nyoro_state.h"
#include "patterns/quix/quix_state.h"
#include "resources/resources.h"
#include "settings/settings.h"
#include "shell/mainwnd.h"
#include "shell/patterns.h"
#include "support/same_as_headless.h"
#include "win/desktop_events.h"
#include "win/headless/headless.h"
#include "win/drawing/objects.h"
#include "win/geometry/raster.h"
#include "win/drawing/png.h"
#include "win/messages/queue_internal.h"
#include "win/win.h"
#include "win/x11/x11.h"

#include <gtest/gtest.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr UINT kSeed = 20261220;

xtest::XServer& Server() {
  static xtest::TempHome home;
  static xtest::XServer server(kWidth, kHeight);
  return server;
}

// The X desktop installed on the server, once the layer has the test's window in its list;
// the cursor's place then.
POINT InstallOnRoot() {
  std::string why;
  EXPECT_TRUE(win::x11::Install("root", why)) << why;
  EXPECT_TRUE(xtest::WaitFor([&] {
    win::PumpUntil(win::CurrentBackend().Now() + 5);
    for (HWND h : win::TopLevelWindows())
      if (win::FindWindow(h) && win::FindWindow(h)->foreign) return true;
    return false;
  }));
  POINT cursor{};
  GetCursorPos(&cursor);
  return cursor;
}

// The headless desktop's wallpaper on the root, for the two desktops to start alike.
win::Image SharedWallpaper(xtest::Client& client) {
  win::headless::Install(win::headless::Options{kWidth, kHeight});
  const win::Image wallpaper = win::headless::DesktopImage();
  client.SetRootBackground(wallpaper);
  return wallpaper;
}

// The two ways an image reaches the server: from memory shared with it (MIT-SHM), or in the
// requests through the socket, as where the server cannot attach our memory.
struct PutPath {
  const char* name;
  bool shared;
};
constexpr PutPath kPutPaths[] = {{"through shared memory", true}, {"through the socket", false}};

// Installs on the root with images put the way `path` says; the layer reads the variable as
// it connects.
POINT InstallOnRootPutting(const PutPath& path) {
  if (path.shared) unsetenv("FENNIMAW_X11_NO_SHM");
  else setenv("FENNIMAW_X11_NO_SHM", "1", 1);
  const POINT cursor = InstallOnRoot();
  unsetenv("FENNIMAW_X11_NO_SHM");
  return cursor;
}

TEST(X11Patterns, EachPatternDrawsOnTheRootWhatTheHeadlessDesktopDraws) {
  ASSERT_TRUE(Server().Running());
  xtest::Client client;
  const win::Image wallpaper = SharedWallpaper(client);
  const RECT covered{380, 250, 560, 400};
  client.MakeWindow(covered, 0x3050A0);

  struct Case { SHORT number; int steps; } cases[] = {{1, 400}, {2, 150}, {3, 12}, {4, 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(PatternTable[c.number - 1].Name);
    // Each case starts from the bare wallpaper on the server.
    xcb_clear_area(client.c(), 0, client.Root(), 0, 0, kWidth, kHeight);
    client.Sync();

    const POINT cursor = InstallOnRoot();
    test::RunPattern(c.number, c.steps, kSeed);
    win::CurrentBackend().Flush();
    win::x11::RoundTrip();
    const win::Image real = client.ReadScreen(RECT{0, 0, kWidth, kHeight});
    SelectPattern(0);

    test::ExpectSameAsHeadless(real, c.number, c.steps, kSeed, covered, cursor, wallpaper);
    SelectPattern(0);
  }
}

// Nyoro run for `steps` Steps on the root, with `between` done by another client before the
// last: the root must show what the headless desktop shows after them all, on each put path.
void ExpectNyorosBandWholeAfter(const PutPath& path, int steps,
                                const std::function<void(xtest::Client&)>& between) {
  win::headless::Install(win::headless::Options{kWidth, kHeight});
  const win::Image wallpaper = win::headless::DesktopImage();
  ASSERT_TRUE(Server().Running());
  xtest::Client client;
  client.SetRootBackground(wallpaper);
  const RECT covered{380, 150, 560, 300};
  client.MakeWindow(covered, 0x3050A0);
  xcb_clear_area(client.c(), 0, client.Root(), 0, 0, kWidth, kHeight);
  client.Sync();
  const POINT cursor = InstallOnRootPutting(path);
  test::RunPattern(3, steps - 1, kSeed);
  EXPECT_EQ(win::x11::PutsShared(), path.shared);
  win::CurrentBackend().Flush();
  win::x11::RoundTrip();
  between(client);
  win::CurrentBackend().Wait(win::CurrentBackend().Now());  // the layer reads the news
  PatternTable[2].Step();
  win::CurrentBackend().Flush();
  win::x11::RoundTrip();
  const win::Image real = client.ReadScreen(RECT{0, 0, kWidth, kHeight});
  SelectPattern(0);
  test::ExpectSameAsHeadless(real, 3, steps, kSeed, covered, cursor, wallpaper);
  SelectPattern(0);
  win::ResetLayer();
}

// The same on each put path.
void ExpectNyorosBandWholeAfter(int steps, const std::function<void(xtest::Client&)>& between) {
  for (const PutPath& path : kPutPaths) {
    SCOPED_TRACE(path.name);
    ExpectNyorosBandWholeAfter(path, steps, between);
  }
}

// Nyoro's band goes as the blocks that changed since the last Step. A window that came and
// went over the band between two Steps leaves the root's background there, under pixels the
// band did not change: the next Step must draw them again.
TEST(X11Patterns, NyorosBandIsWholeAfterAWindowCameAndWentBetweenTwoSteps) {
  ExpectNyorosBandWholeAfter(6, [](xtest::Client& client) {
    // Over the band from its left edge to past its middle, gone again before the layer looks.
    xcb_window_t passing = client.MakeWindow(RECT{0, kHeight - 40, 400, kHeight}, 0xC02020);
    client.Sync();
    client.Unmap(passing);
    client.Sync();
  });
}

// More of what may come between two Steps, each of which changes what the root shows under
// pixels the band kept: the wallpaper set again (a setter clears the root to it) and a window
// moved onto the band and away again.
TEST(X11Patterns, NyorosBandIsWholeAfterTheDesktopChangedUnderItBetweenTwoSteps) {
  const win::Image wallpaper = [] {
    win::headless::Install(win::headless::Options{kWidth, kHeight});
    return win::headless::DesktopImage();
  }();
  {
    SCOPED_TRACE("the same wallpaper set again");
    ExpectNyorosBandWholeAfter(5, [&](xtest::Client& c) { c.SetRootBackground(wallpaper); });
  }
  {
    SCOPED_TRACE("a window moved onto the band and off it");
    ExpectNyorosBandWholeAfter(5, [](xtest::Client& c) {
      xcb_window_t w = c.MakeWindow(RECT{100, 100, 400, 200}, 0x20C020);
      c.Sync();
      c.Move(w, 100, kHeight - 50);
      c.Sync();
      c.Move(w, 100, 100);
      c.Sync();
      c.Destroy(w);
      c.Sync();
    });
  }
}

// An image put again at the same place sends only the pixels that differ from the last put:
// every changed pixel must still reach the screen, wherever it lies in the blocks the
// comparison works in, however little it changed, and a pixel changed back must go back.
// `shared` is whether the puts go through shared memory on this server.
void ExpectEveryChangedPixelOfAPutAgain(const PutPath& path, bool shared) {
  win::headless::Install(win::headless::Options{kWidth, kHeight});
  const win::Image wallpaper = win::headless::DesktopImage();
  xtest::Client client;
  client.SetRootBackground(wallpaper);
  client.MakeWindow(RECT{500, 0, 640, 100}, 0x3050A0);
  InstallOnRootPutting(path);
  // Past a block's width and height, from a place that is no multiple of either.
  const RECT at{37, 211, 37 + 150, 211 + 70};
  const int w = at.right - at.left, h = at.bottom - at.top;
  HDC screen = GetDC(GetDesktopWindow());
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
  HBITMAP kept = SelectObject(memory, bitmap);
  auto paint = [&](int x, int y, COLORREF color) {
    HBRUSH brush = CreateSolidBrush(color);
    RECT one{x, y, x + 1, y + 1};
    FillRect(memory, &one, brush);
    DeleteObject(brush);
  };
  auto painted = [](int x, int y) { return RGB(x * 3 % 256, y * 5 % 256, (x + y) % 256); };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) paint(x, y, painted(x, y));
  struct Case {
    const char* why;
    std::vector<std::pair<POINT, COLORREF>> pixels;
    bool drawnOver = false;  // the area filled on the desktop before the put
  } cases[] = {
      {"the first put", {}},
      {"the area's top left pixel", {{{0, 0}, RGB(255, 255, 255)}}},
      {"the area's bottom right pixel", {{{w - 1, h - 1}, RGB(255, 255, 255)}}},
      {"either side of a block's right edge, on other rows",
       {{{63, 5}, RGB(255, 0, 0)}, {{64, 40}, RGB(0, 0, 255)}}},
      {"either side of a block's bottom edge",
       {{{100, 31}, RGB(255, 0, 0)}, {{100, 32}, RGB(0, 255, 0)}}},
      {"in neighbouring blocks of one block row, on rows apart",
       {{{60, 3}, RGB(255, 0, 0)}, {{70, 25}, RGB(0, 0, 255)}}},
      {"in blocks of one block row with an unchanged block between",
       {{{10, 10}, RGB(255, 0, 0)}, {{140, 20}, RGB(0, 0, 255)}}},
      {"on rows apart in one block", {{{5, 2}, RGB(255, 0, 0)}, {{8, 21}, RGB(0, 0, 255)}}},
      {"those of the last three cases back as they were",
       {{{60, 3}, painted(60, 3)},
        {{70, 25}, painted(70, 25)},
        {{10, 10}, painted(10, 10)},
        {{140, 20}, painted(140, 20)},
        {{5, 2}, painted(5, 2)},
        {{8, 21}, painted(8, 21)}}},
      {"one step of blue", {{{20, 50}, RGB(20 * 3 % 256, 50 * 5 % 256, 71)}}},
      {"the top left pixel back as it was", {{{0, 0}, RGB(0, 0, 0)}}},
      {"the top left pixel changed after other drawing over the area",
       {{{0, 0}, RGB(255, 255, 255)}},
       true},
      {"the top left pixel back again", {{{0, 0}, RGB(0, 0, 0)}}},
      {"nothing", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    for (const auto& [p, color] : c.pixels) paint(p.x, p.y, color);
    if (c.drawnOver) {
      HBRUSH brush = CreateSolidBrush(RGB(200, 100, 0));
      FillRect(screen, &at, brush);
      DeleteObject(brush);
    }
    BitBlt(screen, at.left, at.top, w, h, memory, 0, 0, SRCCOPY);
    win::CurrentBackend().Flush();
    win::x11::RoundTrip();
    EXPECT_EQ(win::x11::PutsShared(), shared);
    const win::Image real = client.ReadScreen(at);
    const win::Image& want =
        win::Handles().Find<win::BitmapObject>(bitmap, win::ObjectKind::Bitmap)->image;
    int differing = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (real.At(x, y) != (want.At(x, y) | 0xFF000000u) && differing++ < 3)
          ADD_FAILURE() << "at " << x << "," << y << std::hex << " want " << want.At(x, y)
                        << " got " << real.At(x, y);
    EXPECT_EQ(differing, 0);
  }
  SelectObject(memory, kept);
  DeleteDC(memory);
  DeleteObject(bitmap);
  ReleaseDC(GetDesktopWindow(), screen);
  win::ResetLayer();
}

TEST(X11Patterns, AnImagePutAgainShowsEveryPixelThatChanged) {
  ASSERT_TRUE(Server().Running());
  for (const PutPath& path : kPutPaths) {
    SCOPED_TRACE(path.name);
    ExpectEveryChangedPixelOfAPutAgain(path, path.shared);
  }
  // A server without MIT-SHM: the puts find no segment to go through and take the socket.
  {
    SCOPED_TRACE("shared memory asked for on a server without it");
    xtest::XServer bare(kWidth, kHeight, 24, {"-extension", "MIT-SHM"});
    ASSERT_TRUE(bare.Running());
    ExpectEveryChangedPixelOfAPutAgain(kPutPaths[0], false);
  }
  Server().Use();
}

// The layer on the root of the test's server, with `pattern` running from the program's seed.
void RunOnRoot(int pattern) {
  ASSERT_TRUE(Server().Running());
  std::string why;
  ASSERT_TRUE(win::x11::Install("root", why)) << why;
  test::RunPattern(pattern, 0, kSeed);
}

// The program's loop until the next Step's timer comes, left in `msg` to be dispatched.
void UntilNextStep(MSG& msg) {
  while (GetMessage(&msg, HWND(), 0, 0) && msg.message != WM_TIMER) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

void Dispatch(MSG& msg) {
  TranslateMessage(&msg);
  DispatchMessage(&msg);
}

// The block game reads the cursor every Step. Through the program's own loop, its query goes
// out before the sleep and is answered while the loop sleeps: the place the Step reads is
// where the pointer is, and no Step waits for the server's answer. A cursor standing still on
// the bare desktop, or over another program's window (which takes the motion itself, so the
// root hears none), is not asked for at all; moved by the device over that window, it is.
TEST(X11Patterns, TheBlockGameReadsTheCursorWithoutWaitingForTheServer) {
  RunOnRoot(4);
  xtest::Client client;
  // Steps through the program's loop; `seen`: the cursor as the last of them reads it, taken
  // just before it runs (so the Step itself then asks again, and waits).
  auto steps = [](int count, POINT* seen = nullptr) {
    MSG msg;
    for (int done = 0; done < count && GetMessage(&msg, HWND(), 0, 0);) {
      done += msg.message == WM_TIMER;
      if (seen && done == count && msg.message == WM_TIMER) GetCursorPos(seen);
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  };
  // Still over the bare desktop the cursor is asked for once: the root would tell of a move.
  xcb_warp_pointer(client.c(), XCB_NONE, client.Root(), 0, 0, 0, 0, 5, 5);
  client.Sync();
  steps(3);
  const unsigned long long before = win::x11::BlockingWaits();
  const unsigned long long replies = win::x11::Replies();
  steps(40);
  EXPECT_LT(win::x11::BlockingWaits() - before, 5u) << "Steps that waited for the server";
  EXPECT_EQ(win::x11::Replies() - replies, 0u) << "places asked of a cursor standing still";
  // The pointer moved to a new place each try, and the place read where the Step reads it:
  // the answer to the query sent before the sleep gives it; any older answer (the Step before
  // asked the server itself, as the look before it had taken its query) gives the last place.
  POINT at{}, place{};
  int tries = 0;
  EXPECT_TRUE(xtest::WaitFor([&] {
    place = POINT{100 + 7 * tries % 400, 200 + 3 * tries % 200};
    ++tries;
    xcb_warp_pointer(client.c(), XCB_NONE, client.Root(), 0, 0, 0, 0, std::int16_t(place.x), std::int16_t(place.y));
    client.Sync();
    steps(1, &at);
    return at.x == place.x && at.y == place.y;
  })) << "the Step reads " << at.x << "," << at.y << " for the pointer at " << place.x << "," << place.y;

  const RECT other{520, 20, 630, 180};
  xcb_window_t window = client.MakeWindow(other, 0x3050A0);
  const std::uint32_t motion = XCB_EVENT_MASK_POINTER_MOTION;
  xcb_change_window_attributes(client.c(), window, XCB_CW_EVENT_MASK, &motion);
  xcb_warp_pointer(client.c(), XCB_NONE, client.Root(), 0, 0, 0, 0, 575, 100);
  client.Sync();
  steps(8);  // past the while a cursor that moved lately is asked ahead
  const unsigned long long overWindow = win::x11::Replies();
  steps(40);
  EXPECT_EQ(win::x11::Replies() - overWindow, 0u) << "places asked of a cursor still over a window";
  tries = 0;
  EXPECT_TRUE(xtest::WaitFor([&] {
    place = POINT{other.left + 10 + 7 * tries % 90, other.top + 10 + 3 * tries % 140};
    ++tries;
    xcb_test_fake_input(client.c(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, client.Root(),
                        std::int16_t(place.x), std::int16_t(place.y), 0);
    client.Sync();
    steps(1, &at);
    return at.x == place.x && at.y == place.y;
  })) << "over a window the Step reads " << at.x << "," << at.y << " for the pointer at " << place.x
      << "," << place.y;
  // Warped by another program onto a second window, where no device moved and the root sees
  // no crossing: the place is asked again within a few seconds all the same.
  xcb_window_t second = client.MakeWindow(RECT{300, 20, 420, 180}, 0x50A030);
  xcb_change_window_attributes(client.c(), second, XCB_CW_EVENT_MASK, &motion);
  client.Sync();
  steps(4);
  xcb_warp_pointer(client.c(), XCB_NONE, client.Root(), 0, 0, 0, 0, 350, 90);
  client.Sync();
  EXPECT_TRUE(xtest::WaitFor([&] {
    steps(1, &at);
    return at.x == 350 && at.y == 90;
  })) << "after a warp between two windows the Step reads " << at.x << "," << at.y;
  client.Destroy(second);
  client.Destroy(window);
  SelectPattern(0);
  win::ResetLayer();
}

// A pointer that crosses other programs' windows concerns neither a pattern that does not read
// the cursor nor Qt's windows, which are not under it: it wakes the program no more than a
// still one, one sleep a Step.
TEST(X11Patterns, APointerCrossingWindowsWakesNoStep) {
  RunOnRoot(2);
  xtest::Client client;
  const RECT other{400, 300, 500, 400};
  xcb_window_t window = client.MakeWindow(other, 0x3050A0);
  client.Sync();
  MSG msg;
  auto step = [&] {
    UntilNextStep(msg);
    Dispatch(msg);
  };
  for (int i = 0; i < 3; ++i) step();
  constexpr int kSteps = 30;
  const unsigned long long before = win::x11::Sleeps();
  for (int i = 0; i < kSteps; ++i) {
    // Into the window and out again, as a device moves it: crossings on the root each time.
    const std::int16_t x = i % 2 ? 450 : 350;
    xcb_test_fake_input(client.c(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, client.Root(), x, 350, 0);
    client.Sync();
    step();
  }
  EXPECT_LE(win::x11::Sleeps() - before, kSteps + 3u) << "sleeps for " << kSteps << " Steps";
  client.Destroy(window);
  SelectPattern(0);
  win::ResetLayer();
}

// Quix through thousands of Steps sends only what each Step changes; what it leaves unsent
// must be what the root shows. The trails cross each other and the other segment's, and
// windows come over them between Steps: one stays for a few Steps (on both desktops), one
// comes and goes before the layer looks (the server wipes what it covered; only X has it).
// At each look the root shows what the headless desktop shows wherever no window covers it.
constexpr int kQuixSteps = 3000;
constexpr int kQuixEvery = 200;              // Steps between two rounds of windows
constexpr int kHeldFrom = 50, kHeldTo = 53;  // a held window's first Step and the Step it goes
constexpr int kPassingAt = 150;              // a passing window, before this Step

// A window's box round an end point, kept on the screen.
RECT Around(const QuixEnd& end) {
  const int x = std::clamp<int>(end.X - 60, 0, kWidth - 120), y = std::clamp<int>(end.Y - 45, 0, kHeight - 90);
  return RECT{x, y, x + 120, y + 90};
}

bool LayerHasWindowAt(const RECT& rc) {
  for (HWND h : win::TopLevelWindows())
    if (const win::WindowObject* w = win::FindWindow(h); w && w->foreign && w->visible && win::ScreenRectOf(*w) == rc)
      return true;
  return false;
}

// Until the layer's list has (or has no more) a window at `rc`, reading its news without
// running a timer: no Step may come between.
bool LayerHears(const RECT& rc, bool there) {
  return xtest::WaitFor([&] {
    win::CurrentBackend().Wait(win::CurrentBackend().Now());
    return LayerHasWindowAt(rc) == there;
  });
}

// News that comes between two Steps is heard by the second, whichever way the wait between
// them takes it in (with the sleep, or with the flush before it): a window made while the
// pattern runs is in the layer's list when the next Step's timer comes, and one gone is gone.
// The block game reads the cursor, moved each Step, and so holds the news for the Step; Quix
// does not.
TEST(X11Patterns, NewsBetweenTwoStepsIsHeardByTheSecond) {
  ASSERT_TRUE(Server().Running());
  xtest::Client client;
  for (int pattern : {4, 2}) {
    SCOPED_TRACE(pattern);
    RunOnRoot(pattern);
    MSG msg;
    UntilNextStep(msg);
    Dispatch(msg);
    for (int i = 0; i < 12; ++i) {
      const RECT rc{300 + 9 * i, 200 + 5 * i, 360 + 9 * i, 250 + 5 * i};
      xcb_test_fake_input(client.c(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, client.Root(),
                          std::int16_t(40 + 13 * i), std::int16_t(600 - 11 * i), 0);
      xcb_window_t w = client.MakeWindow(rc, 0x406080);
      client.Sync();
      UntilNextStep(msg);
      EXPECT_TRUE(LayerHasWindowAt(rc)) << "a window made before Step " << i << " is unknown at it";
      Dispatch(msg);
      client.Destroy(w);
      client.Sync();
      UntilNextStep(msg);
      EXPECT_FALSE(LayerHasWindowAt(rc)) << "a window gone before Step " << i << " is still known at it";
      Dispatch(msg);
    }
    SelectPattern(0);
    win::ResetLayer();
  }
}

bool LookAfter(int step) {
  const int phase = step % kQuixEvery;
  return step % 250 == 0 || phase == kHeldFrom || phase == kHeldTo || phase == kPassingAt || step == kQuixSteps;
}

// Whether segments ab and cd cross (or touch).
bool Cross(POINT a, POINT b, POINT c, POINT d) {
  auto side = [](POINT p, POINT q, POINT r) {
    const long long v = (long long)(q.x - p.x) * (r.y - p.y) - (long long)(q.y - p.y) * (r.x - p.x);
    return (v > 0) - (v < 0);
  };
  return side(a, b, c) * side(a, b, d) <= 0 && side(c, d, a) * side(c, d, b) <= 0;
}

// Steps in which the white segment's newest line crosses a line of the black one's trail.
int CrossingsNow() {
  const QuixState& q = GetQuixState();
  const QuixEnd &w1 = q.WhiteSegment.End1, &w2 = q.WhiteSegment.End2;
  const QuixEnd &b1 = q.BlackSegment.End1, &b2 = q.BlackSegment.End2;
  for (int i = 0; i < QuixTrailLength - 1; ++i)
    if (Cross(POINT{w1.TrailX[0], w1.TrailY[0]}, POINT{w2.TrailX[0], w2.TrailY[0]}, POINT{b1.TrailX[i], b1.TrailY[i]},
              POINT{b2.TrailX[i], b2.TrailY[i]}))
      return 1;
  return 0;
}

TEST(X11Patterns, QuixThroughThousandsOfStepsWithCrossingsAndWindowsShowsWhatTheHeadlessDesktopShows) {
  ASSERT_TRUE(Server().Running());
  xtest::Client client;
  const win::Image wallpaper = SharedWallpaper(client);
  const RECT covered{380, 250, 560, 400};
  const xcb_window_t still = client.MakeWindow(covered, 0x3050A0);
  xcb_clear_area(client.c(), 0, client.Root(), 0, 0, kWidth, kHeight);
  client.Sync();

  const POINT cursor = InstallOnRoot();
  test::RunPattern(2, 0, kSeed);
  std::vector<std::pair<int, win::Image>> looks;
  xcb_window_t held = XCB_NONE;
  RECT heldAt{};
  for (int step = 1; step <= kQuixSteps; ++step) {
    const int phase = step % kQuixEvery;
    if (phase == kHeldFrom) {
      heldAt = Around(GetQuixState().WhiteSegment.End1);
      held = client.MakeWindow(heldAt, 0xC02020);
      client.Sync();
      ASSERT_TRUE(LayerHears(heldAt, true)) << "before Step " << step;
    } else if (phase == kHeldTo) {
      client.Destroy(held);
      client.Sync();
      ASSERT_TRUE(LayerHears(heldAt, false)) << "before Step " << step;
    } else if (phase == kPassingAt) {
      const RECT at = Around(GetQuixState().BlackSegment.End1);
      const xcb_window_t passing = client.MakeWindow(at, 0x20C020);
      client.Sync();
      client.Destroy(passing);
      client.Sync();
      ASSERT_TRUE(LayerHears(at, false)) << "before Step " << step;
    }
    PatternTable[1].Step();
    if (LookAfter(step)) {
      win::CurrentBackend().Flush();
      win::x11::RoundTrip();
      looks.push_back({step, client.ReadScreen(RECT{0, 0, kWidth, kHeight})});
    }
  }
  SelectPattern(0);
  client.Destroy(still);

  win::headless::Install(win::headless::Options{kWidth, kHeight});
  win::headless::PlaceWindow(covered);
  win::headless::SetCursor(cursor);
  test::RunPattern(2, 0, kSeed);
  HWND heldHere{};
  int crossings = 0;
  std::size_t look = 0;
  for (int step = 1; step <= kQuixSteps; ++step) {
    const int phase = step % kQuixEvery;
    if (phase == kHeldFrom) heldHere = win::headless::PlaceWindow(Around(GetQuixState().WhiteSegment.End1));
    if (phase == kHeldTo) win::events::WindowWent(heldHere);
    PatternTable[1].Step();
    crossings += CrossingsNow();
    if (!LookAfter(step)) continue;
    ASSERT_LT(look, looks.size());
    ASSERT_EQ(looks[look].first, step);
    SCOPED_TRACE("after Step " + std::to_string(step));
    test::ExpectSamePixels(looks[look++].second, win::headless::DesktopImage(), win::UncoveredDesktop(), wallpaper);
  }
  EXPECT_EQ(look, looks.size());
  EXPECT_GT(crossings, kQuixSteps / 20) << "the white segment's newest line crossed the black trail";
  SelectPattern(0);
  win::ResetLayer();
}

// What the server reads for a Quix Step: the two lines that went and the two that came, not
// the whole trail again. Sending the trail's 38 lines would cost at least a point or a
// rectangle (4 or 8 bytes) for each row of each line; a Step must cost under a fifth of that.
TEST(X11Patterns, AQuixStepSendsTheServerOnlyTheLinesThatChanged) {
  ASSERT_TRUE(Server().Running());
  xtest::Client client;
  const win::Image wallpaper = SharedWallpaper(client);
  client.MakeWindow(RECT{380, 250, 560, 400}, 0x3050A0);
  xcb_clear_area(client.c(), 0, client.Root(), 0, 0, kWidth, kHeight);
  client.Sync();
  // Qt connects once, to the server itself: it passes descriptors, which no relay can.
  InstallOnRoot();
  win::ResetLayer();
  xtest::Relay relay(Server().Display());
  ASSERT_TRUE(relay.Running());
  setenv("DISPLAY", relay.Display().c_str(), 1);
  InstallOnRoot();  // the layer's own connection goes through the relay
  setenv("DISPLAY", Server().Display().c_str(), 1);
  test::RunPattern(2, 100, kSeed);  // the trails at their full length
  win::CurrentBackend().Flush();
  win::x11::RoundTrip();
  constexpr int kSteps = 100;
  std::uint64_t trailRows = 0;
  const std::uint64_t before = relay.BytesToServer();
  for (int i = 0; i < kSteps; ++i) {
    PatternTable[1].Step();
    win::CurrentBackend().Flush();
    const QuixState& q = GetQuixState();
    for (const QuixSegment* s : {&q.WhiteSegment, &q.BlackSegment})
      for (int k = 0; k < QuixTrailLength - 1; ++k) {
        std::vector<win::raster::Span> spans;
        win::raster::Line(s->End1.TrailX[k], s->End1.TrailY[k], s->End2.TrailX[k], s->End2.TrailY[k], spans);
        std::set<int> rows;
        for (const win::raster::Span& sp : spans) rows.insert(sp.y);
        trailRows += rows.size();
      }
  }
  win::x11::RoundTrip();
  const std::uint64_t sent = relay.BytesToServer() - before;
  ASSERT_GT(trailRows, std::uint64_t(kSteps) * 500) << "long trails";
  EXPECT_LT(sent, trailRows * 4 / 5) << "bytes a Step " << sent / kSteps << ", the trail's rows a Step "
                                     << trailRows / kSteps;
  SelectPattern(0);
  win::ResetLayer();
}

TEST(X11Patterns, WithASeedTheProgramOnXDrawsTheFramesOfItsSnapshot) {
  xtest::TempHome home;
  xtest::XServer server(kWidth, kHeight);
  ASSERT_TRUE(server.Running());
  xtest::Client client;
  win::headless::Install(win::headless::Options{kWidth, kHeight});
  client.SetRootBackground(win::headless::DesktopImage());
  client.HideCursor();
  // The icon's corner differs between the two desktops (Qt draws the real icon); the rest
  // is the pattern's.
  const RECT iconCorner{0, kHeight - 70, 110, kHeight};
  const char* seed = "4242";
  constexpr int kFrames = 40;
  struct Case { const char* number; const char* name; } cases[] = {{"2", "Quix"}, {"1", "Drain"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<win::Image> frames;
    const win::Image wallpaper = win::headless::DesktopImage();
    for (int k = 1; k <= kFrames; ++k) {
      std::string png = home.Root() + "/frame.png";
      std::string command = xtest::Binary() + " --snapshot " + png + " --seed " + seed +
                            " --steps " + std::to_string(k) + " " + c.number;
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
      frames.push_back(win::ReadPng(png));
      ASSERT_EQ(frames.back().width, kWidth);
    }
    xcb_clear_area(client.c(), 0, client.Root(), 0, 0, 0, 0);
    xtest::Program program({"--seed", seed, c.number});
    // Frames are caught as they pass, whichever Step the program is at when the screen is read.
    std::set<int> seen;
    EXPECT_TRUE(xtest::WaitFor([&] {
      win::Image screen = client.ReadScreen(RECT{0, 0, kWidth, kHeight});
      for (int k = 0; k < kFrames; ++k) {
        bool same = true;
        int drawn = 0;  // a frame that is still the bare wallpaper says nothing of the seed
        for (int y = 0; y < kHeight && same; ++y)
          for (int x = 0; x < kWidth && same; ++x) {
            if (x < iconCorner.right && y >= iconCorner.top) continue;
            same = (frames[k].At(x, y) | 0xFF000000u) == screen.At(x, y);
            drawn += (frames[k].At(x, y) | 0xFF000000u) != (wallpaper.At(x, y) | 0xFF000000u);
          }
        if (same && drawn > 100) seen.insert(k + 1);
      }
      return seen.size() >= 3 || !program.Alive();
    })) << "frames of the snapshot seen on X: " << seen.size();
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0) << program.Stderr();
  }
}

}  // namespace
