// The Block game's state, one record for the whole program, and the board operations the
// options dialog shares with the game. Start sets every field afresh; while the game runs the
// two regions and the two brushes are live and owned by it, the pens are stock.
#pragma once

#include "win/win.h"

inline constexpr int BlockTableSize = 400;
inline constexpr int BlockWidth = 30;
inline constexpr int BlockHeight = 15;
inline constexpr int BlockPitchX = 32;
inline constexpr int BlockPitchY = 16;
inline constexpr int BallRadius = 7;  // the ball's square is 14 x 14 around its centre
inline constexpr WORD BlockInterval = 50;

// A block in desktop pixels, right and bottom exclusive; all zero is no block.
struct BlockRect {
  SHORT left;
  SHORT top;
  SHORT right;
  SHORT bottom;
};

struct BallRecord {
  SHORT X;  // centre
  SHORT Y;
  SHORT Dx;  // displacement per Step
  SHORT Dy;
};

struct BlockStateData {
  BlockRect BlockTable[BlockTableSize];
  SHORT LaidCount;
  SHORT HitCount;
  BallRecord Ball;
  HRGN WindowRgn;
  HRGN PrevWindowRgn;  // WindowRgn as the last PaintBlocks saw it
  HRGN ExposedRgn;     // what the window system wiped by itself, taken at each rebuild
  SHORT RgnRefreshCounter;
  HBRUSH BallBrush;
  HBRUSH BlockBrush;
  HPEN WhitePen;
  HPEN BlackPen;
};

// The record itself, for the game's own files and for anyone who must look inside (tests).
BlockStateData& GetBlockState();
// Every field as before the first Start: no blocks, no ball, no drawing objects. Start begins
// here; the tests begin here too.
void ResetBlockState();

// Lays the blocks anew from TopSpace and BlockLines; BlockLines becomes the rows completed.
void LayBlocks();
// full 1: the whole desktop repainted, then every block; full 0: only the blocks in the area
// that windows have left since the last call, or that the window system wiped by itself.
void PaintBlocks(int full);
// One block, raised: BlockBrush must be selected in dc. Leaves WhitePen selected.
void PaintBlock(HDC dc, int index);

// A block as a RECT for the window system's calls.
RECT BlockRectAsRect(const BlockRect& block);
// The ball's square around the centre (x, y).
RECT BallBox(int x, int y);
