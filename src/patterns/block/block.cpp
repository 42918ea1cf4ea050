// The Block game's Start and Stop: Start builds everything afresh from the settings file and
// never fails; Stop deletes exactly what Start made and leaves the screen as it is.
#include "patterns/block/block.h"

#include "patterns/block/blockstate.h"
#include "settings/settings.h"
#include "surface/surface.h"

namespace {

enum StartPositions { FromIcon = 0, FromFloor = 1, FromCeiling = 2 };

void LaunchFromFloor() {
  BlockState.Ball.X = DesktopCentre.x;
  BlockState.Ball.Y = ToShort(DesktopRect.bottom - BallRadius);
}

void PlaceBall() {
  BallRecord& ball = BlockState.Ball;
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
  BlockState = BlockStateData{};
  LoadBlockSettings();
  PlaceBall();
  BlockState.RgnRefreshCounter = 0;
  BlockState.WindowRgn = CreateRectRgn(0, 0, 0, 0);
  BlockState.PrevWindowRgn = CreateRectRgn(0, 0, 0, 0);
  BlockState.ExposedRgn = CreateRectRgn(0, 0, 0, 0);
  BlockState.BlackPen = HPEN(GetStockObject(BLACK_PEN));
  BlockState.WhitePen = HPEN(GetStockObject(WHITE_PEN));
  BlockState.BallBrush = CreateSolidBrush(BlockSettings.BallColor);
  BlockState.BlockBrush = CreateSolidBrush(BlockSettings.BlockColor);
  RebuildWindowRgn(&BlockState.WindowRgn, ADDTOSUMRGN);
  GetDesktopExposedRgn(BlockState.ExposedRgn);  // the full repaint below covers it
  LayBlocks();
  PaintBlocks(1);
  return BlockInterval;
}

void BlockStop() {
  DeleteObject(BlockState.WindowRgn);
  DeleteObject(BlockState.PrevWindowRgn);
  DeleteObject(BlockState.ExposedRgn);
  DeleteObject(BlockState.BlockBrush);
  DeleteObject(BlockState.BallBrush);
  BlockState.WindowRgn = HRGN();
  BlockState.PrevWindowRgn = HRGN();
  BlockState.ExposedRgn = HRGN();
  BlockState.BlockBrush = HBRUSH();
  BlockState.BallBrush = HBRUSH();
}
