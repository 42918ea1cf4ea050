// The cursor's place without a round trip per Step: the layer keeps the place its last query
// gave and asks again only after raw motion. What must hold: every move of the pointer shows
// in GetCursorPos, however many moves came before.
#include "support.h"

#include "win/backend.h"
#include "win/queue_internal.h"
#include "win/win.h"
#include "win/x11/x11.h"

#include <gtest/gtest.h>
#include <xcb/xtest.h>

namespace {

void MovePointer(xtest::Client& client, int x, int y) {
  xcb_test_fake_input(client.c(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, client.Root(),
                      std::int16_t(x), std::int16_t(y), 0);
  client.Sync();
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
  const POINT places[] = {{100, 100}, {300, 200}, {301, 200}, {50, 400}, {639, 0}, {320, 240}};
  for (const POINT& p : places) {
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
    MovePointer(client, p.x, p.y);
    POINT seen{-1, -1};
    EXPECT_TRUE(xtest::WaitFor([&] {
      win::PumpUntil(win::CurrentBackend().Now() + 25);
      GetCursorPos(&seen);
      return seen.x == p.x && seen.y == p.y;
    }, std::chrono::seconds(5))) << "seen " << seen.x << "," << seen.y;
  }
  win::ResetLayer();
}

}  // namespace
