// The Block game's Step: one move of the ball. It rebounds from the edges and the windows,
// knocks out at most one block, is erased and drawn again, may rebound from the cursor, and
// the game checks for an all-clear. Each part below is one stage, run in that order.
#include "patterns/block/block.h"

#include "patterns/block/blockstate.h"
#include "resources/texts.h"
#include "settings/settings.h"
#include "surface/surface.h"

#include <cstdlib>

namespace {

// The game's one record (blockstate.cpp), named here as each pattern names its own.
BlockStateData& Block = GetBlockState();

}  // namespace

namespace {

constexpr SHORT RebuildEvery = 5;
constexpr SHORT TopEdgeSpeed = 3;
constexpr int HitSpan = 3;  // an overlap this wide or this high knocks a block out
constexpr int NoBlock = -1;

enum AllClearModes { ClearQuietly = 0, ClearWithMessage = 1, ClearAndRestart = 2 };

SHORT Abs(SHORT v) { return ToShort(std::abs(v)); }

void Beep(SHORT setting) {
  if (setting) MessageBeep(0);
}

// A rebuild also takes what the window system wiped since the last one (a window dragged
// across the blocks wipes areas that neither the old region nor the new one holds), so that
// PaintBlocks paints those blocks again.
void RefreshWindowRgn() {
  if (Block.RgnRefreshCounter == 0) {
    RebuildWindowRgn(&Block.WindowRgn, ADDTOSUMRGN);
    HRGN exposed = CreateRectRgn(0, 0, 0, 0);
    if (GetDesktopExposedRgn(exposed) != NULLREGION)
      CombineRgn(Block.ExposedRgn, Block.ExposedRgn, exposed, RGN_OR);
    DeleteObject(exposed);
  }
  if (++Block.RgnRefreshCounter >= RebuildEvery) Block.RgnRefreshCounter = 0;
}

void ReboundFromEdges() {
  BallRecord& ball = Block.Ball;
  bool rebound = false;
  if (ball.X - BallRadius < DesktopRect.left) { ball.Dx = Abs(ball.Dx); rebound = true; }
  if (ball.X + BallRadius > DesktopRect.right) { ball.Dx = ToShort(-Abs(ball.Dx)); rebound = true; }
  if (ball.Y - BallRadius < DesktopRect.top) { ball.Dy = TopEdgeSpeed; rebound = true; }
  if (ball.Y + BallRadius > DesktopRect.bottom) { ball.Dy = ToShort(-Abs(ball.Dy)); rebound = true; }
  if (rebound) Beep(BlockSettings.BeepOnWall);
}

// The first way on whose next square no window lies: straight on, then with x reversed,
// then y, then both. When every way touches a window the ball goes on through it.
void ReboundFromWindows() {
  static const struct { int sx, sy; } Probes[] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
  BallRecord& ball = Block.Ball;
  const int dx = ball.Dx, dy = ball.Dy;
  for (int probe = 0; probe < 4; ++probe) {
    RECT next = BallBox(ball.X + Probes[probe].sx * dx, ball.Y + Probes[probe].sy * dy);
    if (RectInRegion(Block.WindowRgn, &next)) continue;
    if (probe == 0) return;
    ball.Dx = ToShort(Probes[probe].sx * dx);
    ball.Dy = ToShort(Probes[probe].sy * dy);
    Beep(BlockSettings.BeepOnWall);
    return;
  }
}

void ReboundFromBlock(const BlockRect& block) {
  BallRecord& ball = Block.Ball;
  if (block.left > ball.X && ball.Dx > 0) ball.Dx = ToShort(-ball.Dx);
  if (block.right < ball.X && ball.Dx < 0) ball.Dx = ToShort(-ball.Dx);
  if (block.top > ball.Y && ball.Dy > 0) ball.Dy = ToShort(-ball.Dy);
  if (block.bottom < ball.Y && ball.Dy < 0) ball.Dy = ToShort(-ball.Dy);
}

// Far apart on one axis is the common case of the scan; only the rest is measured exactly.
bool FarApart(const BlockRect& block, const RECT& box) {
  return block.right < box.left || block.left > box.right || block.bottom < box.top ||
         block.top > box.bottom;
}

bool Touches(const RECT& block, const RECT& box) {
  RECT overlap;
  IntersectRect(&overlap, &block, &box);
  if (IsRectEmpty(&overlap)) return false;
  return overlap.right - overlap.left >= HitSpan || overlap.bottom - overlap.top >= HitSpan;
}

// Knocks out the first block the ball's square touches; its index, or NoBlock.
int HitBlock() {
  RECT box = BallBox(Block.Ball.X, Block.Ball.Y);
  for (int index = 0; index < BlockTableSize; ++index) {
    BlockRect& block = Block.BlockTable[index];
    if (FarApart(block, box)) continue;
    RECT rc = BlockRectAsRect(block);
    if (!Touches(rc, box)) continue;
    InvalidateRect(DesktopWindow, &rc, TRUE);
    ReboundFromBlock(block);
    block = BlockRect{};
    ++Block.HitCount;
    Beep(BlockSettings.BeepOnBlock);
    return index;
  }
  return NoBlock;
}

void EraseBall() {
  RECT box = BallBox(Block.Ball.X, Block.Ball.Y);
  InvalidateRect(DesktopWindow, &box, TRUE);
  UpdateWindow(DesktopWindow);
}

// The erase may have wiped a corner of the next block, so it is drawn again.
void MoveAndDraw(int hit) {
  BallRecord& ball = Block.Ball;
  HDC dc = GetDC(DesktopWindow);
  HPEN keptPen = SelectObject(dc, Block.BlackPen);
  HBRUSH keptBrush = SelectObject(dc, Block.BlockBrush);
  ball.X = ToShort(ball.X + ball.Dx);
  ball.Y = ToShort(ball.Y + ball.Dy);
  RECT box = BallBox(ball.X, ball.Y);
  SelectObject(dc, Block.WhitePen);
  SelectObject(dc, Block.BallBrush);
  Ellipse(dc, box.left, box.top, box.right, box.bottom);
  if (hit != NoBlock && hit + 1 < BlockTableSize) {
    RECT next = BlockRectAsRect(Block.BlockTable[hit + 1]);
    if (!IsRectEmpty(&next)) {
      SelectObject(dc, Block.BlackPen);
      SelectObject(dc, Block.BlockBrush);
      PaintBlock(dc, hit + 1);
    }
  }
  SelectObject(dc, keptPen);
  SelectObject(dc, keptBrush);
  ReleaseDC(DesktopWindow, dc);
}

void ReboundFromCursor() {
  BallRecord& ball = Block.Ball;
  if (PtInRegion(Block.WindowRgn, ball.X, ball.Y)) return;
  POINT cursor;
  GetCursorPos(&cursor);
  RECT box = BallBox(ball.X, ball.Y);
  if (ball.Dy <= 0 || !PtInRect(&box, cursor)) return;
  ball.Dy = ToShort(-ball.Dy);
  if (cursor.x < ball.X - 1) ball.Dx = Abs(ball.Dx);
  if (cursor.x > ball.X + 1) ball.Dx = ToShort(-Abs(ball.Dx));
  Beep(BlockSettings.BeepOnCursor);
}

// The message box comes last in its Step: Steps go on under it, and HitCount is already 0.
void CheckAllClear() {
  if (Block.HitCount < Block.LaidCount) return;
  Block.HitCount = 0;
  switch (BlockSettings.AtAllClear) {
    case ClearWithMessage:
      MessageBox(HWND(), TextAllClear, TextAppName, MB_TASKMODAL);
      return;
    case ClearAndRestart:
      BlockStop();
      BlockStart();
      return;
    default:
      BlockSettings.AtAllClear = ClearQuietly;
      return;
  }
}

}  // namespace

void BlockStep() {
  RefreshWindowRgn();
  PaintBlocks(0);
  ReboundFromEdges();
  ReboundFromWindows();
  int hit = HitBlock();
  EraseBall();
  MoveAndDraw(hit);
  ReboundFromCursor();
  CheckAllClear();
}
