// The Block game's Start and Stop: Start builds everything afresh from the settings file and
// never fails; Stop deletes exactly what Start made and leaves the screen as it is.
#include "patterns/block/block.h"

#include "patterns/block/blockstate.h"
#include "settings/settings.h"
#include "surface/surface.h"

namespace {

// The game's one record (blockstate.cpp), named here as each pattern names its own.
BlockStateData& Block = GetBlockState();

}  // namespace

namespace {

enum StartPositions { FromIcon = 0, FromFloor = 1, FromCeiling = 2 };

void LaunchFromFloor() {
  Block.Ball.X = DesktopCentre.x;
  Block.Ball.Y = ToShort(DesktopRect.bottom - BallRadius);
}

void PlaceBall() {
  BallRecord& ball = Block.Ball;
  ball.Dx = -2;
  ball.Dy = -2;
  switch (BlockSettings.StartPosition) {
    case FromFloor:
      LaunchFromFloor();
      return;
    case FromCeiling:
      ball.X = DesktopCentre.x;
      ball.Y = ToShort(DesktopRect.top + BallRadius);
      ball.Dy = 2;
      return;
    default:
      BlockSettings.StartPosition = FromIcon;
      POINT launch;
      if (IconLaunchPoint(&launch)) {
        ball.X = ToShort(launch.x);
        ball.Y = ToShort(launch.y);
      } else {
        LaunchFromFloor();
      }
      return;
  }
}

}  // namespace

WORD BlockStart() {
  ResetBlockState();
  LoadBlockSettings();
  PlaceBall();
  Block.RgnRefreshCounter = 0;
  Block.WindowRgn = CreateRectRgn(0, 0, 0, 0);
  Block.PrevWindowRgn = CreateRectRgn(0, 0, 0, 0);
  Block.ExposedRgn = CreateRectRgn(0, 0, 0, 0);
  Block.BlackPen = HPEN(GetStockObject(BLACK_PEN));
  Block.WhitePen = HPEN(GetStockObject(WHITE_PEN));
  Block.BallBrush = CreateSolidBrush(BlockSettings.BallColor);
  Block.BlockBrush = CreateSolidBrush(BlockSettings.BlockColor);
  RebuildWindowRgn(&Block.WindowRgn, ADDTOSUMRGN);
  GetDesktopExposedRgn(Block.ExposedRgn);  // the full repaint below covers it
  LayBlocks();
  PaintBlocks(1);
  return BlockInterval;
}

void BlockStop() {
  DeleteObject(Block.WindowRgn);
  DeleteObject(Block.PrevWindowRgn);
  DeleteObject(Block.ExposedRgn);
  DeleteObject(Block.BlockBrush);
  DeleteObject(Block.BallBrush);
  Block.WindowRgn = HRGN();
  Block.PrevWindowRgn = HRGN();
  Block.ExposedRgn = HRGN();
  Block.BlockBrush = HBRUSH();
  Block.BallBrush = HBRUSH();
}
