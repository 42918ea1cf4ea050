// Rows of the layer's 0xAARRGGBB pixels filled, copied through a mask, converted and compared
// several at a time: the loops a Nyoro Step runs over its band, which the compiler's plain
// loops take one pixel at a time. Each gives exactly what its one-pixel loop gives.
#pragma once

#include <cstdint>
#include <cstring>
#include <cwchar>

namespace win {

namespace pixel_rows {
typedef std::uint32_t Four __attribute__((vector_size(16)));
inline Four Load(const std::uint32_t* p) {
  Four v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void Store(std::uint32_t* p, Four v) { std::memcpy(p, &v, sizeof v); }
inline Four Splat(std::uint32_t v) { return Four{v, v, v, v}; }
}  // namespace pixel_rows

// to[i] = px for i < count, through the C library's wide-character fill, which moves as much
// a store as the machine can.
inline void FillRow(std::uint32_t* to, int count, std::uint32_t px) {
  static_assert(sizeof(wchar_t) == sizeof(std::uint32_t));
  if (count > 0)
    std::wmemset(reinterpret_cast<wchar_t*>(to), static_cast<wchar_t>(px), std::size_t(count));
}

// to[i] = from[i] where mask[i] is all ones, kept where it is 0.
inline void CopyRowThroughMask(const std::uint32_t* from, const std::uint32_t* mask, int count,
                               std::uint32_t* to) {
  using namespace pixel_rows;
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const Four m = Load(mask + i);
    Store(to + i, (Load(from + i) & m) | (Load(to + i) & ~m));
  }
  for (; i < count; ++i) to[i] = (from[i] & mask[i]) | (to[i] & ~mask[i]);
}

// to[i] = the colour of from[i] with `alpha` in place of its own.
inline void SetAlphaOfRow(const std::uint32_t* from, int count, std::uint32_t alpha,
                          std::uint32_t* to) {
  using namespace pixel_rows;
  const Four colour = Splat(0xFFFFFFu), a = Splat(alpha);
  int i = 0;
  for (; i + 4 <= count; i += 4) Store(to + i, (Load(from + i) & colour) | a);
  for (; i < count; ++i) to[i] = (from[i] & 0xFFFFFFu) | alpha;
}

// The first i < count where a[i] and b[i] differ, else count.
inline int FirstDifference(const std::uint32_t* a, const std::uint32_t* b, int count) {
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    std::uint64_t a0, a1, b0, b1;
    std::memcpy(&a0, a + i, 8), std::memcpy(&a1, a + i + 2, 8);
    std::memcpy(&b0, b + i, 8), std::memcpy(&b1, b + i + 2, 8);
    if ((a0 ^ b0) | (a1 ^ b1)) break;
  }
  while (i < count && a[i] == b[i]) ++i;
  return i;
}

// The last i < count where a[i] and b[i] differ, else -1.
inline int LastDifference(const std::uint32_t* a, const std::uint32_t* b, int count) {
  int end = count;
  for (; end >= 4; end -= 4) {
    std::uint64_t a0, a1, b0, b1;
    std::memcpy(&a0, a + end - 4, 8), std::memcpy(&a1, a + end - 2, 8);
    std::memcpy(&b0, b + end - 4, 8), std::memcpy(&b1, b + end - 2, 8);
    if ((a0 ^ b0) | (a1 ^ b1)) break;
  }
  while (end > 0 && a[end - 1] == b[end - 1]) --end;
  return end - 1;
}

}  // namespace win
