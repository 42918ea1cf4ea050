// The cursor's place without a round trip per Step. What must hold: every move of the pointer
// shows in GetCursorPos, however many moves came before, whether a device moved it (XTEST) or
// a program warped it (XWarpPointer, xdotool), which the server reports as no raw motion.
#include "support.h"

#include "win/backend.h"
#include "win/messages/queue_internal.h"
#include "win/win.h"
#include "win/x11/x11.h"

#include <gtest/gtest.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <string>

namespace {

void MovePointer(xtest::Client& client, int x, int y) {
  xcb_test_fake_input(client.c(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, client.Root(),
                      std::int16_t(x), std::int16_t(y), 0);
  client.Sync();
}

void WarpPointer(xtest::Client& client, int x, int y) {
  xcb_warp_pointer(client.c(), XCB_NONE, client.Root(), 0, 0, 0, 0, std::int16_t(x), std::int16_t(y));
  client.Sync();
}

void XdotoolMouseMove(xtest::Client&, int x, int y) {
  std::string command = "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y);
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(X11Pointer, EveryMoveShowsInTheCursorsPlace) {
  xtest::TempHome home;
  xtest::XServer server(640, 480);
  ASSERT_TRUE(server.Running());
  std::string why;
  ASSERT_TRUE(win::x11::Install("root", why)) << why;
  xtest::Client client;
  // A timer keeps the loop waking as the Block Step's does, so that reads go the way they
  // go while a pattern runs: ahead at the wake-up, or from the kept place.
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "PointerTest";
  ASSERT_TRUE(RegisterClass(&wc));
  HWND hwnd = CreateWindow("PointerTest", "pointer", 0, 0, 0, 10, 10, HWND(), HMENU(),
                           HINSTANCE(), nullptr);
  ASSERT_TRUE(hwnd);
  SetTimer(hwnd, 1, 20, nullptr);
  struct Mover {
    const char* name;
    void (*move)(xtest::Client&, int, int);
  } movers[] = {{"XTEST motion", MovePointer}, {"XWarpPointer", WarpPointer},
                {"xdotool mousemove", XdotoolMouseMove}};
  const POINT places[] = {{100, 100}, {300, 200}, {301, 200}, {50, 400}, {639, 0}, {320, 240}};
  for (const Mover& mover : movers) {
    // One move of each kind after a few of another, so that no kind rides on the one before.
    for (const POINT& p : places) {
      SCOPED_TRACE(testing::Message() << mover.name << " to " << p.x << "," << p.y);
      mover.move(client, p.x, p.y);
      POINT seen{-1, -1};
      EXPECT_TRUE(xtest::WaitFor([&] {
        win::PumpUntil(win::CurrentBackend().Now() + 25);
        GetCursorPos(&seen);
        return seen.x == p.x && seen.y == p.y;
      }, std::chrono::seconds(5))) << "seen " << seen.x << "," << seen.y;
    }
  }
  win::ResetLayer();
}

}  // namespace
