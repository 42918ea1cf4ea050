// The Block board: laying the blocks out and painting them, all of them or only those that
// windows have uncovered. Every device context taken here is released, with the pen and
// brush it had selected back, before the call returns.
#include "patterns/block/blockstate.h"

#include "settings/settings.h"
#include "surface/surface.h"

namespace {

// The game's one record (blockstate.cpp), named here as each pattern names its own.
BlockStateData& Block = GetBlockState();

}  // namespace

void LayBlocks() {
  Block.LaidCount = 0;
  Block.HitCount = 0;
  for (BlockRect& block : Block.BlockTable) block = BlockRect{};
  int left = 1;
  int top = BlockSettings.TopSpace ? 40 : 1;
  int rows = 0;
  for (BlockRect& block : Block.BlockTable) {
    block = {ToShort(left), ToShort(top), ToShort(left + BlockWidth), ToShort(top + BlockHeight)};
    ++Block.LaidCount;
    left += BlockPitchX;
    if (left >= DesktopRect.right) {
      left = 1;
      top += BlockPitchY;
      ++rows;
      if (rows >= BlockSettings.BlockLines) break;
    }
  }
  BlockSettings.BlockLines = ToShort(rows);
}

void PaintBlock(HDC dc, int index) {
  const BlockRect& block = Block.BlockTable[index];
  SelectObject(dc, Block.BlackPen);
  Rectangle(dc, block.left, block.top, block.right, block.bottom);
  // Lit from the top left; LineTo leaves the top-right corner black.
  SelectObject(dc, Block.WhitePen);
  MoveTo(dc, block.left, block.bottom - 1);
  LineTo(dc, block.left, block.top);
  LineTo(dc, block.right - 1, block.top);
}

namespace {

void CopyWindowRgnToPrev() {
  HRGN empty = CreateRectRgn(0, 0, 0, 0);
  CombineRgn(Block.PrevWindowRgn, empty, Block.WindowRgn, RGN_OR);
  DeleteObject(empty);
}

bool NothingExposed() {
  const RECT everywhere{-32768, -32768, 32767, 32767};
  return RectInRegion(Block.ExposedRgn, &everywhere) == FALSE;
}

void ForgetExposed() {
  HRGN empty = CreateRectRgn(0, 0, 0, 0);
  CombineRgn(Block.ExposedRgn, empty, empty, RGN_OR);
  DeleteObject(empty);
}

}  // namespace

void PaintBlocks(int full) {
  if (!full && EqualRgn(Block.WindowRgn, Block.PrevWindowRgn) == TRUE && NothingExposed())
    return;
  HRGN uncovered = CreateRectRgn(0, 0, 0, 0);
  if (full) {
    InvalidateRect(DesktopWindow, nullptr, TRUE);
    UpdateWindow(DesktopWindow);
  } else {
    CombineRgn(uncovered, Block.PrevWindowRgn, Block.WindowRgn, RGN_DIFF);
    CombineRgn(uncovered, uncovered, Block.ExposedRgn, RGN_OR);
  }
  HDC dc = GetDC(DesktopWindow);
  HPEN keptPen = SelectObject(dc, Block.BlackPen);
  HBRUSH keptBrush = SelectObject(dc, Block.BlockBrush);
  for (int index = 0; index < BlockTableSize; ++index) {
    RECT rc = BlockRectAsRect(Block.BlockTable[index]);
    if (IsRectEmpty(&rc)) continue;
    if (!full && !RectInRegion(uncovered, &rc)) continue;
    PaintBlock(dc, index);
  }
  SelectObject(dc, keptPen);
  SelectObject(dc, keptBrush);
  ReleaseDC(DesktopWindow, dc);
  DeleteObject(uncovered);
  ForgetExposed();
  CopyWindowRgnToPrev();
}
