// The uncovered desktop in bands of rows, with the windows of each band.
#include "win/geometry/uncovered_bands.h"

#include <algorithm>
#include <utility>

namespace win {

namespace {

// Tall enough that a window meets few bands, low enough that a band's region stays small.
constexpr int kBandHeight = 64;

// Shared by every UncoveredBands, so no two rebuilds in All() get the same number, even in
// different objects.
std::uint64_t lastGeneration = 0;

bool Meet(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

// The bands a box touches, as a half-open range; {0, 0} when none of its rows are on the screen.
// The bottom row is exclusive, hence the - 1: with the screen's top at 0, rows 60 to 128 give {0,
// 2}, and one row more gives {0, 3}.
std::pair<int, int> UncoveredBands::BandsOf(const RECT& box) const {
  const LONG top = std::max(box.top, screen_.top), bottom = std::min(box.bottom, screen_.bottom);
  if (top >= bottom || box.left >= box.right) return {0, 0};
  return {int((top - screen_.top) / kBandHeight),
          int((bottom - 1 - screen_.top) / kBandHeight) + 1};
}

RECT UncoveredBands::BandRect(int band) const {
  const LONG top = screen_.top + LONG(band) * kBandHeight;
  return RECT{screen_.left, top, screen_.right, std::min<LONG>(top + kBandHeight, screen_.bottom)};
}

void UncoveredBands::List(HWND window, const Region& area) {
  auto [first, last] = BandsOf(area.Extents());
  for (int b = first; b < last; ++b) windowsIn_[b].push_back(window);
}

// Needs the same area and screen that List had, since the bands to search are worked out again
// from them.
void UncoveredBands::Unlist(HWND window, const Region& area) {
  auto [first, last] = BandsOf(area.Extents());
  for (int b = first; b < last; ++b) {
    std::vector<HWND>& in = windowsIn_[b];
    auto it = std::find(in.begin(), in.end(), window);
    // The order within a band carries no meaning, so the last entry fills the gap.
    if (it == in.end()) continue;
    *it = in.back();
    in.pop_back();
  }
}

void UncoveredBands::Build(const RECT& screen, std::vector<Cover> covers) {
  screen_ = screen;
  const int count = screen.bottom > screen.top
                        ? int((LONG(screen.bottom) - screen.top + kBandHeight - 1) / kBandHeight)
                        : 0;
  bands_.assign(std::size_t(count), Region());
  windowsIn_.assign(std::size_t(count), {});
  covers_.clear();
  for (int b = 0; b < count; ++b) bands_[b] = Region(BandRect(b));
  for (Cover& c : covers) {
    if (c.area.Empty()) continue;
    List(c.window, c.area);
    // Moved only after List has read the extents, as a move leaves the area empty.
    covers_[c.window.value] = std::move(c.area);
  }
  for (int b = 0; b < count; ++b)
    for (HWND h : windowsIn_[b]) bands_[b].Subtract(covers_[h.value]);
  allValid_ = false;
}

// Replaces the window's area; an empty one removes the window. The old area is unlisted and the
// new one listed before the freed pixels are worked out, so what the window still covers is not
// freed.
void UncoveredBands::Set(HWND window, const Region& area) {
  Region old;
  if (auto it = covers_.find(window.value); it != covers_.end()) {
    old = std::move(it->second);
    covers_.erase(it);
    Unlist(window, old);
  }
  if (!area.Empty()) {
    covers_[window.value] = area;
    List(window, area);
  }
  if (old.Empty() && area.Empty()) return;
  // Where the window was, a pixel is uncovered again unless another window covers it.
  auto [first, last] = BandsOf(old.Extents());
  for (int b = first; b < last; ++b) {
    Region freed = old;
    freed.Intersect(Region(BandRect(b)));
    if (freed.Empty()) continue;
    // Taken once: freed only shrinks below, so these extents still bound it.
    const RECT near = freed.Extents();
    for (HWND h : windowsIn_[b]) {
      const Region& other = covers_[h.value];
      if (!Meet(other.Extents(), near)) continue;
      freed.Subtract(other);
      if (freed.Empty()) break;
    }
    bands_[b].Union(freed);
  }
  std::tie(first, last) = BandsOf(area.Extents());
  for (int b = first; b < last; ++b) bands_[b].Subtract(area);
  allValid_ = false;
}

Region UncoveredBands::Within(const RECT& box) const {
  Region within;
  auto [first, last] = BandsOf(box);
  const Region keep{box};
  for (int b = first; b < last; ++b) {
    Region part = bands_[b];
    part.Intersect(keep);
    within.Union(part);
  }
  return within;
}

// Joins the bands only when Build or Set has changed something since the last call; generation_
// moves on here, not at the change itself.
const Region& UncoveredBands::All() {
  if (!allValid_) {
    all_ = Region();
    for (const Region& band : bands_) all_.Union(band);
    allValid_ = true;
    generation_ = ++lastGeneration;
  }
  return all_;
}

}  // namespace win
