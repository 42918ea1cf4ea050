// What a backend reports up (win/desktop_events.h) and what the layer makes of it: other
// programs' windows in the stack and the desktop they uncover, the program's own windows
// placed, the user's hand on the icon.
#include "win/desktop_events.h"
#include "win/headless/headless.h"
#include "win/drawing/objects.h"
#include "win/messages/queue_internal.h"
#include "win/win.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// EnumWindows keeps its copy of the stack's memory between calls: each call must still list the
// stack as it stands then, top first, however the windows changed since the last call.
std::vector<HWND> Enumerated() {
  std::vector<HWND> out;
  EnumWindows([](HWND h, LPARAM p) -> BOOL {
    reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
    return TRUE;
  }, reinterpret_cast<LPARAM>(&out));
  return out;
}

std::vector<HWND> StackTopFirst() {
  return std::vector<HWND>(win::TopLevelWindows().rbegin(), win::TopLevelWindows().rend());
}

TEST(DesktopEvents, EnumWindowsListsTheStackAsItIsAtEachCall) {
  win::headless::Install();
  std::vector<HWND> windows;
  for (int i = 0; i < 40; ++i)
    windows.push_back(win::events::WindowAppeared(RECT{i * 10, 0, i * 10 + 50, 50}, true, ""));
  using Change = void (*)(std::vector<HWND>&);
  struct Step {
    const char* why;
    Change change;
  } steps[] = {
      {"as made", [](std::vector<HWND>&) {}},
      {"one moved and one hidden", [](std::vector<HWND>& w) {
         win::events::WindowMoved(w[3], RECT{500, 500, 600, 600}, true);
         win::events::WindowMoved(w[4], RECT{0, 0, 50, 50}, false);
       }},
      {"the stack reversed", [](std::vector<HWND>& w) {
         std::reverse(w.begin(), w.end());
         win::events::WindowsRestacked(w);
       }},
      {"ten gone", [](std::vector<HWND>& w) {
         for (int i = 0; i < 10; ++i) win::events::WindowWent(w[std::size_t(i) * 3]);
       }},
      {"twenty more on top", [](std::vector<HWND>& w) {
         for (int i = 0; i < 20; ++i) w.push_back(win::events::WindowAppeared(RECT{0, 0, 5, 5}, true, ""));
       }},
      {"all but one gone", [](std::vector<HWND>&) {
         std::vector<HWND> all = win::TopLevelWindows();
         for (std::size_t i = 1; i < all.size(); ++i) win::events::WindowWent(all[i]);
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.why);
    step.change(windows);
    EXPECT_EQ(Enumerated(), StackTopFirst());
  }
}

// What a callback does to the stack: a window gone before its turn is not listed, one made
// meanwhile is not, and an enumeration inside a callback lists the stack as it is then.
TEST(DesktopEvents, EnumWindowsFromACallbackThatChangesTheStack) {
  win::headless::Install();
  for (int i = 0; i < 30; ++i) win::events::WindowAppeared(RECT{i, i, i + 10, i + 10}, true, "");
  struct Seen {
    std::vector<HWND> listed;
    std::vector<std::vector<HWND>> nested, stackThen;
    HWND made, made2;
  } seen;
  const std::vector<HWND> before = StackTopFirst();
  EnumWindows([](HWND h, LPARAM p) -> BOOL {
    Seen& s = *reinterpret_cast<Seen*>(p);
    s.listed.push_back(h);
    if (s.listed.size() == 5) {
      // The window listed next goes, and two are made on top.
      win::events::WindowWent(StackTopFirst()[5]);
      s.made = win::events::WindowAppeared(RECT{0, 0, 9, 9}, true, "");
      s.made2 = win::events::WindowAppeared(RECT{0, 0, 8, 8}, true, "");
    }
    if (s.listed.size() % 7 == 0) {
      s.nested.push_back(Enumerated());
      s.stackThen.push_back(StackTopFirst());
    }
    return TRUE;
  }, reinterpret_cast<LPARAM>(&seen));
  std::vector<HWND> want = before;
  want.erase(want.begin() + 5);
  EXPECT_EQ(seen.listed, want);
  EXPECT_EQ(std::count(seen.listed.begin(), seen.listed.end(), seen.made), 0);
  EXPECT_EQ(std::count(seen.listed.begin(), seen.listed.end(), seen.made2), 0);
  ASSERT_EQ(seen.nested.size(), 4u);
  EXPECT_EQ(seen.nested, seen.stackThen);
  EXPECT_EQ(Enumerated(), StackTopFirst()) << "and the next call after them";
}

}  // namespace
