// What a backend reports up (win/desktop_events.h) and what the layer makes of it: other
// programs' windows in the stack and the desktop they uncover, the program's own windows
// placed, the user's hand on the icon.
#include "win/desktop_events.h"
#include "win/headless/headless.h"
#include "win/drawing/objects.h"
#include "win/messages/queue_internal.h"
#include "win/win.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// What GetDesktopExposedRgn hands over now, as a region handle the test owns.
struct Exposed {
  Exposed() : rgn(CreateRectRgn(0, 0, 0, 0)) { GetDesktopExposedRgn(rgn); }
  ~Exposed() { DeleteObject(rgn); }
  bool Holds(int x, int y) const { return PtInRegion(rgn, x, y) != FALSE; }
  HRGN rgn;
};

TEST(DesktopEvents, OtherProgramsWindowsFollowWhatTheBackendReports) {
  win::headless::Install();
  HWND a = win::events::WindowAppeared(RECT{10, 10, 60, 60}, true, "a");
  HWND b = win::events::WindowAppeared(RECT{40, 40, 100, 100}, true, "b");
  ASSERT_TRUE(IsWindow(a) && IsWindow(b));
  EXPECT_EQ(win::TopLevelWindows(), (std::vector<HWND>{a, b})) << "a new window goes on top";
  { Exposed drop; }

  win::events::WindowMoved(a, RECT{200, 200, 250, 250}, true);
  RECT rc;
  ASSERT_TRUE(GetWindowRect(a, &rc));
  EXPECT_EQ(rc, (RECT{200, 200, 250, 250}));
  {
    Exposed left;
    EXPECT_TRUE(left.Holds(15, 15)) << "where it was shows the desktop again";
    EXPECT_FALSE(left.Holds(45, 45)) << "what the other window still covers is no desktop";
    EXPECT_FALSE(left.Holds(210, 210)) << "where it is now";
  }

  win::events::WindowsRestacked({b, a});
  EXPECT_EQ(win::TopLevelWindows(), (std::vector<HWND>{b, a}));

  win::events::WindowWent(b);
  EXPECT_FALSE(IsWindow(b));
  EXPECT_EQ(win::TopLevelWindows(), (std::vector<HWND>{a}));
  EXPECT_TRUE(Exposed().Holds(70, 70)) << "the area a window that went covered";

  win::events::DesktopExposed(win::Region(RECT{300, 300, 310, 310}));
  EXPECT_TRUE(Exposed().Holds(305, 305));
}

// The icon's window: it answers WM_QUERYOPEN as the test tells it, and keeps what it heard.
BOOL openAnswer = FALSE;
std::vector<UINT> heard;

LRESULT IconProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  heard.push_back(message);
  if (message == WM_QUERYOPEN) return openAnswer;
  return DefWindowProc(hwnd, message, wParam, lParam);
}

HWND MakeIcon() {
  WNDCLASS wc;
  wc.lpfnWndProc = IconProc;
  wc.lpszClassName = "EventsIcon";
  RegisterClass(&wc);
  return CreateWindow("EventsIcon", "icon", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE | WS_MINIMIZE, 0, 0,
                      200, 100, HWND(), HMENU(), GetProgramInstance(), nullptr);
}

TEST(DesktopEvents, TheUsersHandOnTheIconReachesTheProgramsWindow) {
  struct Case {
    const char* why;
    BOOL answer;
    bool restored;
  } cases[] = {
      {"a window that answers 0 to WM_QUERYOPEN stays an icon", FALSE, false},
      {"one that answers TRUE is restored", TRUE, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    win::headless::Install();
    HWND icon = MakeIcon();
    ASSERT_TRUE(IsIconic(icon));
    openAnswer = c.answer;
    heard.clear();
    win::events::IconOpened(icon);
    EXPECT_EQ(heard.empty() ? 0u : heard.front(), UINT(WM_QUERYOPEN));
    EXPECT_EQ(IsIconic(icon) == FALSE, c.restored);
  }

  win::headless::Install();
  HWND icon = MakeIcon();
  win::events::IconMoved(icon, POINT{120, 64});
  RECT rc;
  ASSERT_TRUE(GetWindowRect(icon, &rc));
  EXPECT_EQ(rc, (RECT{120, 64, 152, 96})) << "the icon's cell at the place reported";
  EXPECT_TRUE(IsIconic(icon));

  EXPECT_FALSE(win::HasPostedMessage(icon, WM_CLOSE));
  win::events::CloseAsked(icon);
  EXPECT_TRUE(win::HasPostedMessage(icon, WM_CLOSE)) << "posted, as Windows posts a Close";
  EXPECT_TRUE(IsWindow(icon));
}

TEST(DesktopEvents, AnOwnWindowTakesThePlaceItsNativeFormWasGiven) {
  win::headless::Install();
  WNDCLASS wc;
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "EventsBox";
  ASSERT_TRUE(RegisterClass(&wc));
  HWND box = CreateWindow("EventsBox", "", WS_POPUP | WS_CAPTION | WS_VISIBLE, 10, 10, 300, 120,
                          HWND(), HMENU(), GetProgramInstance(), nullptr);
  win::events::OwnWindowPlaced(box, RECT{50, 60, 330, 200});
  RECT rc;
  ASSERT_TRUE(GetWindowRect(box, &rc));
  EXPECT_EQ(rc, (RECT{50, 60, 330, 200}));
  // A box whose window has gone by then is no error.
  DestroyWindow(box);
  win::events::OwnWindowPlaced(box, RECT{0, 0, 10, 10});
  EXPECT_FALSE(IsWindow(box));
}

}  // namespace
