// Helpers for the geometry tests: spans as sets of pixels, the checks every span list must
// pass, and pictures for failure messages. Pixels are (x, y) pairs.
#pragma once

#include "win/geometry/raster.h"
#include "win/types.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace geometry_test {

using win::raster::Span;
using Pixel = std::pair<int, int>;  // x, y
// Ordered by row, then column, as spans are.
struct RowOrder {
  bool operator()(const Pixel& a, const Pixel& b) const {
    return a.second != b.second ? a.second < b.second : a.first < b.first;
  }
};
using PixelSet = std::set<Pixel, RowOrder>;

inline PixelSet Pixels(const std::vector<Span>& spans) {
  PixelSet out;
  for (const Span& s : spans)
    for (int x = s.x0; x < s.x1; ++x) out.insert({x, s.y});
  return out;
}

// The pixels as spans, neighbours in a row joined: sorted and disjoint.
inline std::vector<Span> SpansOf(const PixelSet& pixels) {
  std::vector<Span> out;
  for (const auto& [x, y] : pixels) {
    if (!out.empty() && out.back().y == y && out.back().x1 == x)
      ++out.back().x1;
    else
      out.push_back({y, x, x + 1});
  }
  return out;
}

inline PixelSet RectPixels(const RECT& rc) {
  PixelSet out;
  for (int y = rc.top; y < rc.bottom; ++y)
    for (int x = rc.left; x < rc.right; ++x) out.insert({x, y});
  return out;
}

inline PixelSet Union(const PixelSet& a, const PixelSet& b) {
  PixelSet out = a;
  out.insert(b.begin(), b.end());
  return out;
}

inline PixelSet Intersection(const PixelSet& a, const PixelSet& b) {
  PixelSet out;
  for (const Pixel& p : a)
    if (b.count(p)) out.insert(p);
  return out;
}

// What one raster call appends: non-empty spans, sorted by y then x, no two sharing a pixel.
inline void ExpectWellFormed(const std::vector<Span>& spans) {
  for (std::size_t i = 0; i < spans.size(); ++i) {
    EXPECT_LT(spans[i].x0, spans[i].x1) << "span " << i << " is empty";
    if (i == 0) continue;
    const Span& a = spans[i - 1];
    const Span& b = spans[i];
    EXPECT_TRUE(a.y < b.y || (a.y == b.y && a.x1 <= b.x0))
        << "span " << i << " (y " << b.y << ", " << b.x0 << ".." << b.x1
        << ") is out of order with or overlaps (y " << a.y << ", " << a.x0 << ".." << a.x1 << ")";
  }
}

// The area `box` with '#' for pixels of `a`, 'o' for pixels of `b`, '!' for both.
inline std::string Picture(const RECT& box, const PixelSet& a, const PixelSet& b = {}) {
  std::string out = "\n";
  for (int y = box.top; y < box.bottom; ++y) {
    for (int x = box.left; x < box.right; ++x) {
      const bool inA = a.count({x, y}) > 0, inB = b.count({x, y}) > 0;
      out += inA && inB ? '!' : inA ? '#' : inB ? 'o' : '.';
    }
    out += '\n';
  }
  return out;
}

}  // namespace geometry_test
