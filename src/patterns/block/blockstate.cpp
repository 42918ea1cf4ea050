// The Block game's one state record and the conversions between its 16-bit records and the
// window system's rectangles.
#include "patterns/block/blockstate.h"

namespace {

BlockStateData BlockState;

}  // namespace

BlockStateData& GetBlockState() { return BlockState; }

void ResetBlockState() { BlockState = BlockStateData{}; }

RECT BlockRectAsRect(const BlockRect& block) {
  return RECT{block.left, block.top, block.right, block.bottom};
}

RECT BallBox(int x, int y) {
  return RECT{x - BallRadius, y - BallRadius, x + BallRadius, y + BallRadius};
}
