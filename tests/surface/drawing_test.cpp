// Drawing on the desktop window as the patterns rely on it: device contexts and the objects
// selected in them, the pixels of lines, rectangles, ellipses and fills, the repaint of the
// desktop's background, and the clip to the part no visible window covers.
#include "support/program.h"
#include "win/geometry/raster.h"

#include <gtest/gtest.h>

#include <vector>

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

// A context given back is kept for the next one taken: that one starts as any new context
// does, and the handle given back names nothing.
TEST_F(Drawing, AContextTakenAfterOneWasGivenBackStartsAfresh) {
  HBRUSH red = CreateSolidBrush(Red);
  HDC used = GetDC(DesktopWindow);
  SelectObject(used, HPEN(GetStockObject(WHITE_PEN)));
  SelectObject(used, red);
  MoveTo(used, 100, 90);
  SetBkColor(used, Red);
  SetTextColor(used, Red);
  ASSERT_EQ(ReleaseDC(DesktopWindow, used), 1);
  HDC next = GetDC(DesktopWindow);
  EXPECT_NE(next, used);
  EXPECT_EQ(ReleaseDC(DesktopWindow, used), 0) << "the handle given back names nothing";
  EXPECT_EQ(SelectObject(next, HPEN(GetStockObject(WHITE_PEN))), HPEN(GetStockObject(BLACK_PEN)));
  EXPECT_EQ(SelectObject(next, red), HBRUSH(GetStockObject(WHITE_BRUSH)));
  EXPECT_EQ(MoveTo(next, 0, 0), 0u) << "the pen starts at the origin";
  EXPECT_EQ(SetBkColor(next, Red), White);
  EXPECT_EQ(SetTextColor(next, Red), Black);
  EXPECT_EQ(ReleaseDC(DesktopWindow, next), 1);
  DeleteObject(red);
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

// A line drawn again with the same ends is clipped to the uncovered desktop of its own time,
// not of the time it was first drawn: what a window left is drawn, what a new one covers is not.
TEST_F(Drawing, ALineDrawnAgainIsClippedToTheWindowsOfNow) {
  HWND w = PlaceWindow(RECT{140, 100, 180, 140});
  auto line = [&](HPEN pen) {
    SelectObject(dc, pen);
    MoveTo(dc, 100, 90);
    LineTo(dc, 220, 150);  // through (110, 95) and, under the window, (160, 120)
  };
  const HPEN white = HPEN(GetStockObject(WHITE_PEN)), black = HPEN(GetStockObject(BLACK_PEN));
  line(white);
  EXPECT_EQ(DesktopPixel(110, 95), White);
  EXPECT_TRUE(Bare(160, 120)) << "under the window";
  ShowWindow(w, SW_HIDE);
  win::headless::RunFor(1);
  line(black);
  EXPECT_EQ(DesktopPixel(110, 95), Black);
  EXPECT_EQ(DesktopPixel(160, 120), Black) << "where the window was";
  ShowWindow(w, SW_SHOW);
  win::headless::RunFor(1);
  line(white);
  ShowWindow(w, SW_HIDE);
  win::headless::RunFor(1);
  EXPECT_EQ(DesktopPixel(110, 95), White);
  EXPECT_TRUE(Bare(160, 120)) << "drawn while the window covered it, then uncovered";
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

// Runs of one colour drawn while the context is held reach the desktop in one piece; every
// other operation, a change of colour or of the windows comes after them in order. The same
// calls with the context taken again around each one (every call on the desktop at once) give
// the same pixels.
TEST(DrawingOrder, CallsInOneContextEndAsIfEachWereDrawnAtOnce) {
  using Step = void (*)(HDC);
  static HWND moved;
  const Step steps[] = {
      [](HDC dc) {
        SelectObject(dc, HPEN(GetStockObject(WHITE_PEN)));
        MoveTo(dc, 10, 10);
        LineTo(dc, 40, 200);  // steep: single pixels
        LineTo(dc, 300, 60);  // flat: runs
      },
      [](HDC dc) {
        SelectObject(dc, HPEN(GetStockObject(BLACK_PEN)));
        MoveTo(dc, 5, 100);
        LineTo(dc, 310, 30);  // crosses both white lines
      },
      [](HDC dc) {
        SelectObject(dc, HPEN(GetStockObject(WHITE_PEN)));
        MoveTo(dc, 0, 70);
        LineTo(dc, 315, 75);  // white again, over the black
      },
      [](HDC) {
        RECT erase{20, 40, 80, 110};
        InvalidateRect(GetDesktopWindow(), &erase, TRUE);
        UpdateWindow(GetDesktopWindow());
      },
      [](HDC dc) {
        MoveTo(dc, 30, 30);
        LineTo(dc, 70, 120);  // white, still the pen: drawn after the repaint
      },
      [](HDC dc) {
        HDC mem = CreateCompatibleDC(dc);
        HBITMAP bmp = CreateCompatibleBitmap(dc, 40, 40);
        HBITMAP old = SelectObject(mem, bmp);
        BitBlt(mem, 0, 0, 40, 40, dc, 20, 50, SRCCOPY);  // reads the lines just drawn
        MoveTo(dc, 0, 0);
        LineTo(dc, 60, 60);
        BitBlt(dc, 250, 150, 40, 40, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
        DeleteObject(bmp);
        DeleteDC(mem);
      },
      [](HDC dc) {
        MoveTo(dc, 100, 5);
        LineTo(dc, 130, 230);
        RECT area{90, 0, 200, 240};
        ScrollWindowEx(GetDesktopWindow(), 6, 4, &area, nullptr, HRGN(), nullptr, 0);
      },
      [](HDC dc) {
        MoveTo(dc, 150, 150);
        LineTo(dc, 250, 170);
        moved = PlaceWindow(RECT{140, 140, 200, 200});  // over part of the line just drawn
        MoveTo(dc, 150, 160);
        LineTo(dc, 250, 180);
        MoveWindow(moved, 210, 140, 60, 60, TRUE);
        LineTo(dc, 150, 235);
      },
      [](HDC dc) {
        HBRUSH red = CreateSolidBrush(Red);
        RECT fill{60, 60, 120, 90};
        FillRect(dc, &fill, red);
        DeleteObject(red);
        SelectObject(dc, HPEN(GetStockObject(BLACK_PEN)));
        Ellipse(dc, 50, 50, 130, 100);
      },
  };
  auto draw = [&](bool takeAgain) {
    test::FreshDesktop(320, 240);
    HDC dc = GetDC(GetDesktopWindow());
    for (Step step : steps) {
      step(dc);
      if (!takeAgain) continue;
      HPEN pen = SelectObject(dc, HPEN(GetStockObject(BLACK_PEN)));
      ReleaseDC(GetDesktopWindow(), dc);
      dc = GetDC(GetDesktopWindow());
      SelectObject(dc, pen);
    }
    ReleaseDC(GetDesktopWindow(), dc);
    return win::headless::DesktopImage();
  };
  const win::Image each = draw(true);
  const win::Image together = draw(false);
  ASSERT_EQ(together.width, each.width);
  int differing = 0, drawn = 0;
  for (int y = 0; y < each.height; ++y)
    for (int x = 0; x < each.width; ++x) {
      if (together.At(x, y) != each.At(x, y) && ++differing <= 3)
        ADD_FAILURE() << "at " << x << "," << y;
      drawn += each.At(x, y) != (0xFF000000u | WallpaperPixel(x, y));
    }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(drawn, 2000) << "the calls drew, so equality says something";
}

// A line drawn again as it was before the last send is looked at only where this batch's
// drawing marked pixels before it. Each case is batches of calls, each batch ending with the
// context released; after each, every pixel must be what the calls drawn whole, in order, leave.
// The lines lie above y = 200, where each batch fills a band of a colour of its own.
TEST(DrawingAgain, LinesDrawnAgainEndAsIfEachWereDrawnWhole) {
  struct Call {
    enum Kind { Line, Wipe, Put } kind;
    RECT at;  // a line's ends, or the area
    COLORREF color = 0;
  };
  const Call a{Call::Line, {20, 20, 200, 120}, White}, b{Call::Line, {20, 120, 200, 20}, Black},
      c{Call::Line, {20, 70, 200, 74}, White}, aBlack{Call::Line, {20, 20, 200, 120}, Black},
      wipeB{Call::Wipe, {20, 20, 201, 121}}, wipeLeft{Call::Wipe, {0, 0, 111, 240}},
      put{Call::Put, {90, 50, 130, 90}, Red};
  struct Case {
    const char* name;
    std::vector<std::vector<Call>> batches;
  };
  const Case cases[] = {
      {"a line drawn again after a new one wins where they cross", {{a, b}, {c, b}}},
      {"a new pen", {{a}, {aBlack}}},
      {"an image put over a line drawn again", {{a}, {put, a}}},
      {"the order changed", {{a, b}, {b, a}}},
      {"a later line of the last batch not drawn again", {{a, b}, {a}}},
      {"a line of the batch before the last", {{a}, {b}, {a}}},
      {"a wipe under a line drawn again", {{a, b}, {wipeLeft, a, b}}},
      {"a wipe of what a later line drew", {{a, b}, {wipeB, a}, {wipeB, a}}},
      {"a line twice in a batch", {{a, b, a}, {a, b, a}, {b, a}}},
  };
  constexpr int W = 320, H = 240;
  for (const Case& one : cases) {
    SCOPED_TRACE(one.name);
    test::FreshDesktop(W, H);
    HWND desktop = GetDesktopWindow();
    std::vector<COLORREF> want(W * H);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) want[y * W + x] = WallpaperPixel(x, y);
    int batch = 0;
    for (const std::vector<Call>& calls : one.batches) {
      ++batch;
      HDC dc = GetDC(desktop);
      for (const Call& call : calls) {
        const RECT& r = call.at;
        if (call.kind == Call::Line) {
          SelectObject(dc, HPEN(GetStockObject(call.color == White ? WHITE_PEN : BLACK_PEN)));
          MoveTo(dc, r.left, r.top);
          LineTo(dc, r.right, r.bottom);
          std::vector<win::raster::Span> spans;
          win::raster::Line(r.left, r.top, r.right, r.bottom, spans);
          for (const win::raster::Span& sp : spans)
            for (int x = sp.x0; x < sp.x1; ++x) want[sp.y * W + x] = call.color;
        } else if (call.kind == Call::Wipe) {
          InvalidateRect(desktop, &r, TRUE);
          UpdateWindow(desktop);
          for (int y = r.top; y < std::min<int>(r.bottom, H); ++y)
            for (int x = r.left; x < std::min<int>(r.right, W); ++x)
              want[y * W + x] = WallpaperPixel(x, y);
        } else {
          HDC mem = CreateCompatibleDC(dc);
          HBITMAP bmp = CreateCompatibleBitmap(dc, r.right - r.left, r.bottom - r.top);
          HBITMAP old = SelectObject(mem, bmp);
          HBRUSH brush = CreateSolidBrush(call.color);
          RECT all{0, 0, r.right - r.left, r.bottom - r.top};
          FillRect(mem, &all, brush);
          BitBlt(dc, r.left, r.top, all.right, all.bottom, mem, 0, 0, SRCCOPY);
          SelectObject(mem, old);
          DeleteObject(brush);
          DeleteObject(bmp);
          DeleteDC(mem);
          for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) want[y * W + x] = call.color;
        }
      }
      // Last, and more than a few hundred pixels: the batch goes as what it changes, not as
      // it was asked.
      HBRUSH band = CreateSolidBrush(RGB(20, 200, 20 + batch));
      RECT bottom{0, 200, W, H};
      FillRect(dc, &bottom, band);
      DeleteObject(band);
      for (int y = bottom.top; y < H; ++y)
        for (int x = 0; x < W; ++x) want[y * W + x] = RGB(20, 200, 20 + batch);
      ReleaseDC(desktop, dc);
      int wrong = 0;
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
          if (DesktopPixel(x, y) != want[y * W + x] && ++wrong == 1)
            ADD_FAILURE() << "batch " << batch << ": (" << x << ", " << y << ") shows "
                          << DesktopPixel(x, y) << ", not " << want[y * W + x];
      EXPECT_EQ(wrong, 0) << "batch " << batch;
    }
  }
}

}  // namespace
