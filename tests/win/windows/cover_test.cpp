// The uncovered desktop kept up to date window by window: after every change it is exactly the
// screen less the visible top-level windows, as if reckoned again from all of them.
#include "win/desktop_events.h"
#include "win/headless/headless.h"
#include "win/drawing/objects.h"
#include "win/windows/window_internal.h"
#include "win/win.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// The screen less every visible top-level window's cover, from nothing.
win::Region Reckoned() {
  win::Region covered;
  for (HWND h : win::TopLevelWindows())
    if (win::WindowObject* w = win::FindWindow(h); w && w->visible) covered.Union(win::CoverOf(*w));
  win::Region open{RECT{0, 0, 640, 480}};
  open.Subtract(covered);
  return open;
}

TEST(Cover, EachChangeLeavesTheUncoveredDesktopAsIfReckonedFromEveryWindow) {
  win::headless::Install(win::headless::Options{640, 480});
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "CoverTestWindow";
  RegisterClass(&wc);
  // An icon of the program's own, whose title box covers the desktop under it.
  HWND own = CreateWindow("CoverTestWindow", "a long title for the box", WS_VISIBLE | WS_MINIMIZE,
                          0, 0, 100, 100, HWND(), HMENU(), HINSTANCE(), nullptr);
  ASSERT_TRUE(own);
  (void)win::UncoveredDesktop();  // built once; from here on only changed

  std::mt19937 random(7);
  auto number = [&](int below) { return int(random() % unsigned(below)); };
  // Windows of every size, overlapping, across band edges and past the screen's edges.
  auto someRect = [&] {
    int w = 1 + number(number(4) == 0 ? 700 : 150), h = 1 + number(number(4) == 0 ? 500 : 150);
    int x = number(760) - 60, y = number(600) - 60;
    return RECT{x, y, x + w, y + h};
  };
  std::vector<HWND> windows;
  for (int change = 0; change < 1500; ++change) {
    SCOPED_TRACE(change);
    const int what = windows.size() < 5 ? 0 : number(8);
    const std::size_t pick = windows.empty() ? 0 : std::size_t(number(int(windows.size())));
    switch (what) {
      case 0: case 1: case 6:
        windows.push_back(win::events::WindowAppeared(someRect(), number(5) != 0, ""));
        break;
      case 2: case 3:
        win::events::WindowMoved(windows[pick], someRect(), true);
        break;
      case 4: {
        RECT rc;
        GetWindowRect(windows[pick], &rc);
        win::events::WindowMoved(windows[pick], rc, IsWindowVisible(windows[pick]) == FALSE);
        break;
      }
      case 5:
        win::events::WindowWent(windows[pick]);
        windows.erase(windows.begin() + std::ptrdiff_t(pick));
        break;
      default:
        switch (number(3)) {
          case 0: ShowWindow(own, IsWindowVisible(own) ? SW_HIDE : SW_SHOWMINIMIZED); break;
          case 1: MoveWindow(own, number(600), number(440), 32, 32, TRUE); break;
          default: SetWindowText(own, number(2) ? "x" : "a title of some length"); break;
        }
    }
    const win::Region want = Reckoned();
    ASSERT_TRUE(win::UncoveredDesktop().Equals(want));
  }
  EXPECT_GT(windows.size(), 20u) << "a crowd, so that windows overlap";
  DestroyWindow(own);
  ASSERT_TRUE(win::UncoveredDesktop().Equals(Reckoned()));
}

}  // namespace
