// The layer's pixel services the patterns rest on, read back from the headless framebuffer:
// ScrollWindowEx without flags, memory contexts with their bitmaps and BitBlt, and icons
// drawn through their mask. Each case compares every pixel of the desktop with what must be.
#include "patterns/desktop_pixels.h"
#include "resources/icons.h"
#include "win/drawing/icon_image.h"

#include <gtest/gtest.h>

namespace {

using test::DesktopCopy;
using test::FirstDifference;

// A pixel of `area` takes the old value of p - (dx, dy) when both lie on the desktop, inside
// the area and under no window.
win::Image Scrolled(const win::Image& before, const RECT& area, int dx, int dy,
                    const std::vector<RECT>& windows) {
  win::Image after = before;
  auto open = [&](int x, int y) {
    return before.Contains(x, y) && x >= area.left && x < area.right && y >= area.top &&
           y < area.bottom && !test::Covered(windows, x, y);
  };
  for (int y = 0; y < before.height; ++y)
    for (int x = 0; x < before.width; ++x)
      if (open(x, y) && open(x - dx, y - dy)) after.At(x, y) = before.At(x - dx, y - dy);
  return after;
}

TEST(LayerPixels, ScrollWindowExMovesUncoveredPixelsInsideTheRectangleOnly) {
  struct Case {
    const char* why;
    RECT area;
    int dx, dy;
    std::vector<RECT> windows = {};
  } cases[] = {
      {"right", {50, 40, 114, 104}, 1, 0},
      {"left", {50, 40, 114, 104}, -1, 0},
      {"down", {50, 40, 114, 104}, 0, 1},
      {"up and left", {50, 40, 114, 104}, -1, -1},
      {"several pixels", {50, 40, 114, 104}, 5, -3},
      {"past the top left corner", {-32, -20, 32, 44}, 1, 1},
      {"past the bottom right corner", {180, 130, 244, 194}, -1, -1},
      {"a window over part of it", {50, 40, 114, 104}, 1, 1, {RECT{70, 30, 90, 60}}},
      {"a window beside the strip it leaves", {50, 40, 114, 104}, -1, 0, {RECT{113, 40, 140, 104}}},
      {"no move", {50, 40, 114, 104}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    test::PatternDesktop(200, 150);
    for (const RECT& w : c.windows) win::headless::PlaceWindow(w);
    test::PaintDistinctDesktop();
    const win::Image before = DesktopCopy();
    ScrollWindowEx(DesktopWindow, c.dx, c.dy, &c.area, nullptr, HRGN(), nullptr, 0);
    const win::Image want = Scrolled(before, c.area, c.dx, c.dy, c.windows);
    EXPECT_EQ(FirstDifference(DesktopCopy(), want), "");
    UpdateWindow(DesktopWindow);
    win::headless::RunFor(1);
    EXPECT_EQ(FirstDifference(DesktopCopy(), want), "") << "nothing was invalidated";
  }
}

// The layer remembers what it drew, to send only what changes; a scroll moves other pixels
// under that memory. A fill drawn again after a scroll of its area must reach every pixel
// the scroll changed, wherever the area's edges fall within the memory's words.
TEST(LayerPixels, AFillDrawnAgainAfterAScrollReachesWhatTheScrollMoved) {
  for (int left = 40; left < 49; ++left)
    for (int dx : {3, -2}) {
      SCOPED_TRACE("left " + std::to_string(left) + ", dx " + std::to_string(dx));
      test::PatternDesktop(200, 150);
      test::PaintDistinctDesktop();
      const RECT area{left, 20, left + 45, 60};  // more pixels than a send that goes as asked
      HDC dc = GetDC(DesktopWindow);
      HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
      FillRect(dc, &area, red);
      const RECT wider{left - 10, 20, left + 55, 60};
      ScrollWindowEx(DesktopWindow, dx, 0, &wider, nullptr, HRGN(), nullptr, 0);
      FillRect(dc, &area, red);
      win::Image want = DesktopCopy();
      for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) want.At(x, y) = win::PixelOf(RGB(255, 0, 0));
      ReleaseDC(DesktopWindow, dc);
      EXPECT_EQ(FirstDifference(DesktopCopy(), want), "");
      DeleteObject(red);
    }
}

// A few pixels go as they were asked, and are remembered as shown all the same: a large fill
// after them sends what they changed. Each small fill's edges fall at another place in the
// memory's words.
TEST(LayerPixels, ALargeFillAfterASmallOneOverItReachesWhatTheSmallOneChanged) {
  for (int left = 60; left < 69; ++left) {
    SCOPED_TRACE("left " + std::to_string(left));
    test::PatternDesktop(200, 150);
    HDC dc = GetDC(DesktopWindow);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0)), blue = CreateSolidBrush(RGB(0, 0, 255));
    const RECT large{40, 20, 100, 70}, small{left, 30, left + 19, 40};
    FillRect(dc, &large, red);
    ReleaseDC(DesktopWindow, dc);  // each fill is sent by itself
    dc = GetDC(DesktopWindow);
    FillRect(dc, &small, blue);
    ReleaseDC(DesktopWindow, dc);
    dc = GetDC(DesktopWindow);
    FillRect(dc, &large, red);
    ReleaseDC(DesktopWindow, dc);
    win::Image want = DesktopCopy();
    for (int y = large.top; y < large.bottom; ++y)
      for (int x = large.left; x < large.right; ++x) want.At(x, y) = win::PixelOf(RGB(255, 0, 0));
    EXPECT_EQ(FirstDifference(DesktopCopy(), want), "");
    DeleteObject(red);
    DeleteObject(blue);
  }
}

TEST(LayerPixels, MemoryBitmapReachesTheDesktopThroughBitBlt) {
  test::PatternDesktop(200, 150);
  const RECT window{120, 0, 200, 60};
  win::headless::PlaceWindow(window);
  const win::LiveCounts objects = win::CountLiveObjects();
  const win::Image before = DesktopCopy();

  HDC screen = GetDC(DesktopWindow);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 100, 50);
  ASSERT_TRUE(memory);
  ASSERT_TRUE(bitmap);
  HBITMAP kept = SelectObject(memory, bitmap);
  EXPECT_TRUE(kept) << "a new memory context holds a bitmap of its own";
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  RECT all{0, 0, 100, 50}, corner{90, 40, 120, 70};
  FillRect(memory, &all, red);
  FillRect(memory, &corner, blue);  // clipped to the bitmap
  EXPECT_EQ(FirstDifference(DesktopCopy(), before), "") << "a memory context draws off screen";
  EXPECT_FALSE(DeleteObject(bitmap)) << "refused while selected";

  // 60 x 30 pixels from (40, 20) of the bitmap to (100, 30): the window hides a corner, and
  // the part of the source past the bitmap's bottom edge copies nothing.
  EXPECT_TRUE(BitBlt(screen, 100, 30, 60, 40, memory, 40, 20, SRCCOPY));
  win::Image want = before;
  for (int y = 30; y < 70; ++y)
    for (int x = 100; x < 160; ++x) {
      int sx = 40 + x - 100, sy = 20 + y - 30;
      if (sy >= 50 || test::Covered({window}, x, y)) continue;
      want.At(x, y) = win::PixelOf(sx >= 90 && sy >= 40 ? RGB(0, 0, 255) : RGB(255, 0, 0));
    }
  EXPECT_EQ(FirstDifference(DesktopCopy(), want), "");

  // A copy inside one bitmap onto an overlapping place reads the pixels as they were.
  EXPECT_TRUE(BitBlt(memory, 5, 0, 95, 50, memory, 0, 0, SRCCOPY));
  EXPECT_TRUE(BitBlt(screen, 0, 80, 100, 50, memory, 0, 0, SRCCOPY));
  for (auto [x, color] : {std::pair{99, RGB(0, 0, 255)}, std::pair{95, RGB(0, 0, 255)},
                          std::pair{94, RGB(255, 0, 0)}, std::pair{90, RGB(255, 0, 0)}}) {
    EXPECT_EQ(win::headless::DesktopPixel(x, 129), color) << "the blue corner moved right: " << x;
  }

  EXPECT_EQ(SelectObject(memory, kept), bitmap);
  EXPECT_TRUE(DeleteDC(memory));
  EXPECT_TRUE(DeleteObject(bitmap));
  DeleteObject(red);
  DeleteObject(blue);
  ReleaseDC(DesktopWindow, screen);
  EXPECT_EQ(win::CountLiveObjects(), objects);
  EXPECT_FALSE(CreateCompatibleBitmap(GetDC(DesktopWindow), 20000, 10)) << "too large";
}

TEST(LayerPixels, IconsDrawThroughTheirMask) {
  test::PatternDesktop(200, 150);
  SetProgramResources(&ProgramResourceTable);
  const int icons = win::LiveObjects(win::ObjectKind::Icon);
  HICON icon = LoadIcon(GetProgramInstance(), "IcoNyoro4");
  ASSERT_TRUE(icon);
  EXPECT_FALSE(LoadIcon(GetProgramInstance(), "IcoNyoro5"));
  EXPECT_EQ(win::LiveObjects(win::ObjectKind::Icon), icons + 1);
  win::IconImage picture;
  ASSERT_TRUE(win::ParseXpm(FindIconResource("IcoNyoro4"), picture));

  struct Case {
    const char* why;
    int x, y;
    std::vector<RECT> windows = {};
  } cases[] = {
      {"in the open", 40, 30},
      {"past the left and top edges", -10, -20},
      {"past the right and bottom edges", 180, 135},
      {"half under a window", 100, 100, {RECT{116, 90, 160, 140}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    test::WipeDesktop();
    std::vector<HWND> placed;
    for (const RECT& w : c.windows) placed.push_back(win::headless::PlaceWindow(w));
    test::PaintDistinctDesktop();
    win::Image want = DesktopCopy();
    for (int row = 0; row < 32; ++row)
      for (int col = 0; col < 32; ++col) {
        std::uint32_t px = picture.argb[row * 32 + col];
        int x = c.x + col, y = c.y + row;
        if ((px >> 24) && want.Contains(x, y) && !test::Covered(c.windows, x, y))
          want.At(x, y) = px;
      }
    HDC dc = GetDC(DesktopWindow);
    EXPECT_TRUE(DrawIcon(dc, c.x, c.y, icon));
    ReleaseDC(DesktopWindow, dc);
    EXPECT_EQ(FirstDifference(DesktopCopy(), want), "");
    for (HWND h : placed) DestroyWindow(h);
  }

  // Into a memory context over green, then up to the desktop: the mask keeps the green.
  HDC screen = GetDC(DesktopWindow);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 32, 32);
  HBITMAP kept = SelectObject(memory, bitmap);
  HBRUSH green = CreateSolidBrush(RGB(0, 127, 0));
  RECT all{0, 0, 32, 32};
  FillRect(memory, &all, green);
  DrawIcon(memory, 0, 0, icon);
  BitBlt(screen, 0, 0, 32, 32, memory, 0, 0, SRCCOPY);
  for (int row = 0; row < 32; ++row)
    for (int col = 0; col < 32; ++col) {
      std::uint32_t px = picture.argb[row * 32 + col];
      ASSERT_EQ(win::headless::DesktopPixel(col, row), (px >> 24) ? win::ColorOf(px) : RGB(0, 127, 0))
          << col << ", " << row;
    }

  // Into a bitmap smaller than the icon, past each of its edges: only the bitmap's pixels.
  HBITMAP small = CreateCompatibleBitmap(screen, 20, 12);
  SelectObject(memory, small);
  // The figures fill rows 12 to 30 and columns 3 to 31 of the icon.
  const POINT places[] = {{-9, -14}, {6, -5}, {0, -12}, {-40, 0}};
  for (POINT at : places) {
    SCOPED_TRACE(testing::Message() << at.x << ", " << at.y);
    RECT smallAll{0, 0, 20, 12};
    FillRect(memory, &smallAll, green);
    DrawIcon(memory, at.x, at.y, icon);
    test::WipeDesktop();
    BitBlt(screen, 50, 50, 20, 12, memory, 0, 0, SRCCOPY);
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 20; ++x) {
        const int col = x - at.x, row = y - at.y;
        std::uint32_t px = col >= 0 && col < 32 && row >= 0 && row < 32 ? picture.argb[row * 32 + col] : 0;
        ASSERT_EQ(win::headless::DesktopPixel(50 + x, 50 + y),
                  (px >> 24) ? win::ColorOf(px) : RGB(0, 127, 0))
            << x << ", " << y;
      }
  }
  SelectObject(memory, kept);
  DeleteDC(memory);
  DeleteObject(bitmap);
  DeleteObject(small);
  DeleteObject(green);
  ReleaseDC(DesktopWindow, screen);

  EXPECT_TRUE(DestroyIcon(icon));
  EXPECT_FALSE(DestroyIcon(icon)) << "a dead handle finds nothing";
  EXPECT_EQ(win::LiveObjects(win::ObjectKind::Icon), icons);
}

}  // namespace
