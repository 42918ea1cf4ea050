// The Windows rectangle calls. Rectangles are exclusive at right and bottom; a rectangle is
// empty when its width or height is not positive. No call dereferences a null pointer: each
// answers FALSE instead (IsRectEmpty answers TRUE: no rectangle has no area).
#pragma once

#include "win/types.h"

BOOL SetRect(RECT* rc, int left, int top, int right, int bottom);
BOOL SetRectEmpty(RECT* rc);
BOOL CopyRect(RECT* dst, const RECT* src);
// Left and top edges inside, right and bottom outside.
BOOL PtInRect(const RECT* rc, POINT pt);
BOOL IsRectEmpty(const RECT* rc);
// The overlap of a and b; when there is none, dst becomes all zero and the answer is FALSE.
BOOL IntersectRect(RECT* dst, const RECT* a, const RECT* b);
// The smallest rectangle holding both; an empty one is ignored. Both empty: dst all zero,
// FALSE.
BOOL UnionRect(RECT* dst, const RECT* a, const RECT* b);
BOOL OffsetRect(RECT* rc, int dx, int dy);
// Moves left and top out by (dx, dy) and right and bottom out by the same.
BOOL InflateRect(RECT* rc, int dx, int dy);
BOOL EqualRect(const RECT* a, const RECT* b);
