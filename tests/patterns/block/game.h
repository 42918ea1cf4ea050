// A Block game on a headless desktop without the scheduler: the program's icon in its slot,
// a settings file of the test's own, and helpers to set up boards and read pixels back. The
// test calls BlockStart, BlockStep and BlockStop itself, so no timer runs behind its back.
#pragma once

#include "patterns/block/block.h"
#include "patterns/block/blockstate.h"
#include "support/program.h"

#include <gtest/gtest.h>

#include <string>

namespace blocktest {

inline constexpr COLORREF White = RGB(255, 255, 255);
inline constexpr COLORREF Black = RGB(0, 0, 0);
inline constexpr COLORREF Marker = RGB(255, 0, 255);  // paint no pattern uses

// The first icon slot on a 640 x 480 desktop, where the main window's icon lies.
inline constexpr RECT IconRect{21, 424, 53, 456};

inline COLORREF Desk(int x, int y) { return win::headless::DesktopPixel(x, y); }
inline COLORREF Wall(int x, int y) { return win::headless::WallpaperPixel(x, y); }
inline bool ShowsWallpaper(int x, int y) { return Desk(x, y) == Wall(x, y); }

// Paints every uncovered desktop pixel with Marker, so that what is drawn next shows.
inline void PaintMarker() {
  HDC dc = GetDC(DesktopWindow);
  HBRUSH brush = CreateSolidBrush(Marker);
  RECT all = DesktopRectAsRect();
  FillRect(dc, &all, brush);
  DeleteObject(brush);
  ReleaseDC(DesktopWindow, dc);
}

// A block drawn by PaintBlock: both ends of its white top row, its black top-right corner,
// its black bottom row, and its fill.
inline bool LooksPainted(const BlockRect& b, COLORREF fill) {
  return Desk(b.left, b.top) == White && Desk(b.right - 2, b.top) == White &&
         Desk(b.right - 1, b.top) == Black && Desk(b.left + 1, b.bottom - 1) == Black &&
         Desk(b.left + 5, b.top + 5) == fill;
}

class Game : public ::testing::Test {
 protected:
  // A desktop of the given size with the icon, the settings of the Block section given as
  // "Key=value\r\n" lines, and the surface measured as start-up measures it.
  void Open(int width = 640, int height = 480, const std::string& blockSection = "") {
    test::FreshDesktop(width, height);
    config.Write("[Block]\r\n" + blockSection);
    RegisterMainClass(GetProgramInstance());
    DesktopWindow = GetDesktopWindow();
    MainWindow = CreateWindow("WndFennimaw", "Fennimaw", WS_MINIMIZE | WS_CAPTION, CW_USEDEFAULT,
                              CW_USEDEFAULT, 250, 190, HWND(), HMENU(), GetProgramInstance(), nullptr);
    ShowIcon();
    MeasureDesktop();
    DesktopCentre = {ToShort(DesktopRect.right / 2), ToShort(DesktopRect.bottom / 2)};
  }

  void TearDown() override {
    if (GetBlockState().WindowRgn) BlockStop();
  }

  // A started game whose board holds only the blocks the test lays, and a ball where the
  // test puts it. LaidCount stays high, so no all-clear comes unless the test asks for one.
  void StartEmptyBoard(const std::string& blockSection = "") {
    Open(640, 480, blockSection);
    BlockStart();
    for (BlockRect& b : GetBlockState().BlockTable) b = BlockRect{};
    GetBlockState().LaidCount = BlockTableSize;
    GetBlockState().HitCount = 0;
    PaintBlocks(1);
  }

  void PutBall(int x, int y, int dx, int dy) {
    GetBlockState().Ball = {ToShort(x), ToShort(y), ToShort(dx), ToShort(dy)};
  }

  void PutBlock(int index, int left, int top) {
    GetBlockState().BlockTable[index] = {ToShort(left), ToShort(top), ToShort(left + BlockWidth),
                                    ToShort(top + BlockHeight)};
  }

  // Runs one Step with the window region rebuilt first, so the windows the test placed count.
  void StepWithRebuild() {
    GetBlockState().RgnRefreshCounter = 0;
    BlockStep();
  }

  test::ConfigFolder config;
};

}  // namespace blocktest
