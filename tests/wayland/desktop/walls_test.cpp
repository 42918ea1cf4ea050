// The compositor's windows as the layer's walls, from a source of the test's own: another
// program's window is a wall even when its title is one of ours; our own window is placed
// where the compositor put it, never a wall.
#include "win/desktop_events.h"
#include "win/headless/headless.h"
#include "win/drawing/objects.h"
#include "win/wayland/compositor_windows.h"
#include "win/wayland/wayland_walls.h"
#include "win/win.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using win::wayland::CompositorWindow;

class ListedWindows final : public win::wayland::WindowSource {
 public:
  explicit ListedWindows(std::vector<CompositorWindow> windows) : windows_(std::move(windows)) {}
  int Fd() const override { return -1; }
  bool Dispatch() override { return false; }
  const std::vector<CompositorWindow>& Windows() const override { return windows_; }
  const std::vector<RECT>& WorkAreas() const override { return areas_; }

 private:
  std::vector<CompositorWindow> windows_;
  std::vector<RECT> areas_;
};

LRESULT OwnProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, message, wParam, lParam);
}

TEST(WaylandWalls, AnotherProgramsWindowIsAWallWhateverItsTitleAndOursIsPlaced) {
  win::headless::Install();
  WNDCLASS wc{};
  wc.lpfnWndProc = OwnProc;
  wc.lpszClassName = "WallsOwn";
  RegisterClass(&wc);
  HWND ours = CreateWindow("WallsOwn", "Fennimaw", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 10, 10, 200, 100, HWND(),
                           HMENU(), GetProgramInstance(), nullptr);
  ASSERT_TRUE(IsWindow(ours));
  const RECT theirs{300, 200, 500, 300}, placed{40, 50, 240, 150};
  std::vector<CompositorWindow> listed{
      {1, theirs, true, "Fennimaw", std::int64_t(getpid()) + 1},  // another program, our title
      {2, placed, true, "Fennimaw", std::int64_t(getpid())},      // ours
  };
  win::wayland::Walls walls(std::make_unique<ListedWindows>(listed));
  walls.Sync([&](const std::string& title) { return title == "Fennimaw" ? ours : HWND(); });

  int foreign = 0;
  for (HWND h : win::TopLevelWindows()) {
    win::WindowObject* w = win::FindWindow(h);
    if (!w || !w->foreign) continue;
    ++foreign;
    RECT rc;
    ASSERT_TRUE(GetWindowRect(h, &rc));
    EXPECT_EQ(rc, theirs) << "the other program's window stands where the compositor says";
    EXPECT_TRUE(IsWindowVisible(h));
  }
  EXPECT_EQ(foreign, 1) << "one wall: the other program's window, not ours";
  RECT rc;
  ASSERT_TRUE(GetWindowRect(ours, &rc));
  EXPECT_EQ(rc, placed) << "our window takes the place the compositor gave it";
  win::ResetLayer();
}

}  // namespace
