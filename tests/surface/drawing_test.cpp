// Drawing on the desktop window as the patterns rely on it: device contexts and the objects
// selected in them, the pixels of lines, rectangles, ellipses and fills, the repaint of the
// desktop's background, and the clip to the part no visible window covers.
#include "support/program.h"

#include <gtest/gtest.h>

namespace {

using win::headless::DesktopPixel;
using win::headless::PlaceWindow;
using win::headless::WallpaperPixel;

constexpr COLORREF White = RGB(255, 255, 255);
constexpr COLORREF Black = RGB(0, 0, 0);
constexpr COLORREF Red = RGB(250, 10, 10);

bool Bare(int x, int y) { return DesktopPixel(x, y) == WallpaperPixel(x, y); }

class Drawing : public ::testing::Test {
 protected:
  void SetUp() override {
    test::FreshDesktop(320, 240);
    DesktopWindow = GetDesktopWindow();
    dc = GetDC(DesktopWindow);
  }
  void TearDown() override {
    if (dc) ReleaseDC(DesktopWindow, dc);
  }
  HDC dc;
};

TEST_F(Drawing, ContextsAreReleasedAndSelectHandsBackWhatItReplaced) {
  const int contexts = win::LiveObjects(win::ObjectKind::DC);
  HDC second = GetDC(DesktopWindow);
  EXPECT_EQ(win::LiveObjects(win::ObjectKind::DC), contexts + 1);
  EXPECT_EQ(ReleaseDC(DesktopWindow, second), 1);
  EXPECT_EQ(win::LiveObjects(win::ObjectKind::DC), contexts);

  HPEN white = HPEN(GetStockObject(WHITE_PEN));
  HPEN black = HPEN(GetStockObject(BLACK_PEN));
  HPEN first = SelectObject(dc, white);
  EXPECT_TRUE(first) << "a new context has a pen";
  EXPECT_EQ(SelectObject(dc, black), white);
  EXPECT_EQ(SelectObject(dc, first), black);

  HBRUSH brush = CreateSolidBrush(Red);
  HBRUSH kept = SelectObject(dc, brush);
  EXPECT_TRUE(kept);
  EXPECT_EQ(SelectObject(dc, HBRUSH(GetStockObject(LTGRAY_BRUSH))), brush);
  EXPECT_EQ(SelectObject(dc, kept), HBRUSH(GetStockObject(LTGRAY_BRUSH)));
  EXPECT_EQ(DeleteObject(brush), TRUE);
  EXPECT_EQ(DeleteObject(GetStockObject(WHITE_PEN)), FALSE) << "stock objects are not deleted";
}

TEST_F(Drawing, StockObjectsHaveTheirColours) {
  RECT rc{10, 10, 20, 20};
  FillRect(dc, &rc, HBRUSH(GetStockObject(LTGRAY_BRUSH)));
  EXPECT_EQ(DesktopPixel(15, 15), RGB(192, 192, 192));
  SelectObject(dc, HPEN(GetStockObject(WHITE_PEN)));
  MoveTo(dc, 30, 30);
  LineTo(dc, 40, 30);
  EXPECT_EQ(DesktopPixel(35, 30), White);
  SelectObject(dc, HPEN(GetStockObject(BLACK_PEN)));
  MoveTo(dc, 30, 31);
  LineTo(dc, 40, 31);
  EXPECT_EQ(DesktopPixel(35, 31), Black);
}

TEST_F(Drawing, LinesLeaveOutTheirEndPoint) {
  SelectObject(dc, HPEN(GetStockObject(WHITE_PEN)));
  MoveTo(dc, 50, 80);
  LineTo(dc, 50, 60);  // up
  LineTo(dc, 70, 60);  // right
  for (int y = 61; y <= 80; ++y) EXPECT_EQ(DesktopPixel(50, y), White) << y;
  for (int x = 50; x < 70; ++x) EXPECT_EQ(DesktopPixel(x, 60), White) << x;
  EXPECT_TRUE(Bare(70, 60)) << "the end point";
  EXPECT_TRUE(Bare(50, 59));
  EXPECT_TRUE(Bare(50, 81));
}

TEST_F(Drawing, RectangleOutlinesItsBorderAndFillsInside) {
  HBRUSH brush = CreateSolidBrush(Red);
  HBRUSH kept = SelectObject(dc, brush);
  SelectObject(dc, HPEN(GetStockObject(BLACK_PEN)));
  Rectangle(dc, 100, 50, 130, 65);
  for (int y = 49; y <= 65; ++y)
    for (int x = 99; x <= 130; ++x) {
      SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
      bool inside = x >= 100 && x < 130 && y >= 50 && y < 65;
      bool border = inside && (x == 100 || x == 129 || y == 50 || y == 64);
      if (!inside) {
        EXPECT_TRUE(Bare(x, y));
      } else {
        EXPECT_EQ(DesktopPixel(x, y), border ? Black : Red);
      }
    }
  SelectObject(dc, kept);
  DeleteObject(brush);
}

TEST_F(Drawing, EllipseIsInscribedInItsBox) {
  HBRUSH brush = CreateSolidBrush(Red);
  HBRUSH kept = SelectObject(dc, brush);
  SelectObject(dc, HPEN(GetStockObject(WHITE_PEN)));
  const RECT box{200, 100, 214, 114};
  Ellipse(dc, box.left, box.top, box.right, box.bottom);
  for (int y = box.top - 1; y <= box.bottom; ++y)
    for (int x = box.left - 1; x <= box.right; ++x) {
      POINT p{x, y};
      if (!PtInRect(&box, p)) {
        EXPECT_TRUE(Bare(x, y)) << x << ", " << y;
      }
    }
  EXPECT_EQ(DesktopPixel(207, 100), White);
  EXPECT_EQ(DesktopPixel(207, 113), White);
  EXPECT_EQ(DesktopPixel(200, 107), White);
  EXPECT_EQ(DesktopPixel(213, 107), White);
  EXPECT_EQ(DesktopPixel(207, 107), Red);
  EXPECT_TRUE(Bare(200, 100)) << "corners stay outside";
  EXPECT_TRUE(Bare(213, 113));
  SelectObject(dc, kept);
  DeleteObject(brush);
}

TEST_F(Drawing, InvalidateWithUpdateRepaintsAtOnceWithoutItLater) {
  HBRUSH brush = CreateSolidBrush(Red);
  RECT all{0, 0, 320, 240};
  FillRect(dc, &all, brush);
  DeleteObject(brush);
  RECT part{10, 10, 20, 20};
  InvalidateRect(DesktopWindow, &part, TRUE);
  EXPECT_EQ(DesktopPixel(15, 15), Red) << "nothing before UpdateWindow or the queue";
  UpdateWindow(DesktopWindow);
  EXPECT_TRUE(Bare(15, 15));
  EXPECT_TRUE(Bare(19, 19));
  EXPECT_EQ(DesktopPixel(20, 15), Red) << "only the area given";
  InvalidateRect(DesktopWindow, nullptr, TRUE);
  EXPECT_EQ(DesktopPixel(100, 100), Red);
  win::headless::RunFor(1);
  EXPECT_TRUE(Bare(100, 100)) << "the whole desktop, when messages were processed";
}

TEST_F(Drawing, WindowsClipTheDrawingAndLeaveTheBackgroundBehind) {
  HWND w = PlaceWindow(RECT{50, 50, 150, 150});
  HBRUSH brush = CreateSolidBrush(Red);
  RECT all{0, 0, 320, 240};
  FillRect(dc, &all, brush);
  EXPECT_EQ(DesktopPixel(49, 100), Red);
  EXPECT_TRUE(Bare(50, 100)) << "under the window";
  EXPECT_TRUE(Bare(149, 149));
  EXPECT_EQ(DesktopPixel(150, 150), Red);

  // Drawn before the window came, hidden under it, gone when it moves away.
  HWND later = PlaceWindow(RECT{200, 20, 260, 80});
  MoveWindow(later, 200, 150, 60, 60, TRUE);
  win::headless::RunFor(1);
  EXPECT_TRUE(Bare(230, 50)) << "the desktop's own background where the window was";
  EXPECT_EQ(DesktopPixel(230, 100), Red) << "drawing outside both places stays";
  ShowWindow(w, SW_HIDE);
  win::headless::RunFor(1);
  EXPECT_TRUE(Bare(100, 100));
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  FillRect(dc, &all, blue);
  EXPECT_EQ(DesktopPixel(100, 100), RGB(0, 0, 255)) << "a hidden window clips nothing";
  EXPECT_NE(DesktopPixel(230, 180), RGB(0, 0, 255)) << "the moved window clips at its new place";
  DeleteObject(blue);
  DeleteObject(brush);
}

// The program's icon shows its title in a box under it: drawing never runs under the box,
// though the box is no part of the window's rectangle (the region of walls holds only the
// icon), and the box leaves the desktop's own background behind when the icon is hidden.
TEST_F(Drawing, TheIconsTitleCoversTheDesktopButIsNoPartOfItsRectangle) {
  test::StartProgram("0");
  WINDOWPLACEMENT placement;
  placement.length = sizeof placement;
  ASSERT_TRUE(GetWindowPlacement(MainWindow, &placement));
  const POINT icon = placement.ptMinPosition;
  RECT rc;
  GetWindowRect(MainWindow, &rc);
  EXPECT_EQ(rc, (RECT{icon.x, icon.y, icon.x + 32, icon.y + 32}));
  const int titleY = icon.y + 40, middleX = icon.x + 16;
  HBRUSH brush = CreateSolidBrush(Red);
  RECT all{0, 0, 320, 240};
  FillRect(dc, &all, brush);
  EXPECT_TRUE(Bare(middleX, titleY)) << "under the title";
  EXPECT_EQ(DesktopPixel(middleX, icon.y + 34), Red) << "between the icon and its title";
  EXPECT_EQ(win::headless::ScreenPixel(middleX - 20, titleY), White) << "the title's box on screen";
  ShowWindow(MainWindow, SW_HIDE);
  win::headless::RunFor(1);
  FillRect(dc, &all, brush);
  EXPECT_EQ(DesktopPixel(middleX, titleY), Red) << "a hidden icon's title covers nothing";
  DeleteObject(brush);
}

}  // namespace
