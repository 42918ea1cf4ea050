// The Windows rectangle calls. Invariant: a call writes its result only after it has read
// its inputs, so dst may be one of them, and sums wrap as 32-bit values do in Windows rather
// than overflowing.
#include "win/geometry/rect.h"

#include <algorithm>
#include <cstdint>

namespace {

// Two's-complement wrap-around, the way the coordinates behave in Windows.
LONG Wrap(std::int64_t v) { return static_cast<LONG>(static_cast<std::uint32_t>(v)); }

bool Empty(const RECT& rc) { return rc.right <= rc.left || rc.bottom <= rc.top; }

}  // namespace

BOOL SetRect(RECT* rc, int left, int top, int right, int bottom) {
  if (!rc) return FALSE;
  *rc = {left, top, right, bottom};
  return TRUE;
}

BOOL SetRectEmpty(RECT* rc) {
  if (!rc) return FALSE;
  *rc = {};
  return TRUE;
}

BOOL CopyRect(RECT* dst, const RECT* src) {
  if (!dst || !src) return FALSE;
  *dst = *src;
  return TRUE;
}

BOOL PtInRect(const RECT* rc, POINT pt) {
  if (!rc) return FALSE;
  return pt.x >= rc->left && pt.x < rc->right && pt.y >= rc->top && pt.y < rc->bottom;
}

BOOL IsRectEmpty(const RECT* rc) { return !rc || Empty(*rc); }

BOOL IntersectRect(RECT* dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  const RECT overlap{std::max(a->left, b->left), std::max(a->top, b->top),
                     std::min(a->right, b->right), std::min(a->bottom, b->bottom)};
  if (Empty(*a) || Empty(*b) || Empty(overlap)) {
    *dst = {};
    return FALSE;
  }
  *dst = overlap;
  return TRUE;
}

BOOL UnionRect(RECT* dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  const bool aEmpty = Empty(*a), bEmpty = Empty(*b);
  RECT result{};
  if (aEmpty && bEmpty) {
    *dst = result;
    return FALSE;
  }
  if (aEmpty)
    result = *b;
  else if (bEmpty)
    result = *a;
  else
    result = {std::min(a->left, b->left), std::min(a->top, b->top),
              std::max(a->right, b->right), std::max(a->bottom, b->bottom)};
  *dst = result;
  return TRUE;
}

BOOL OffsetRect(RECT* rc, int dx, int dy) {
  if (!rc) return FALSE;
  *rc = {Wrap(std::int64_t{rc->left} + dx), Wrap(std::int64_t{rc->top} + dy),
         Wrap(std::int64_t{rc->right} + dx), Wrap(std::int64_t{rc->bottom} + dy)};
  return TRUE;
}

BOOL InflateRect(RECT* rc, int dx, int dy) {
  if (!rc) return FALSE;
  *rc = {Wrap(std::int64_t{rc->left} - dx), Wrap(std::int64_t{rc->top} - dy),
         Wrap(std::int64_t{rc->right} + dx), Wrap(std::int64_t{rc->bottom} + dy)};
  return TRUE;
}

BOOL EqualRect(const RECT* a, const RECT* b) {
  if (!a || !b) return FALSE;
  return *a == *b;
}
