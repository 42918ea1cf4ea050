// The uncovered desktop kept in horizontal bands of the screen, each band with the windows
// that reach into it: one window's change touches only the bands it lies in and looks only at
// the windows there, so it costs in proportion to what the window covers, not to how many
// windows there are. Invariant while built: each band holds exactly the pixels of its rows
// that no window's cover holds, and lists every window whose cover reaches into its rows.
#pragma once

#include "win/geometry/region.h"
#include "win/types.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace win {

class UncoveredBands {
 public:
  struct Cover {
    HWND window;
    Region area;
  };
  // The screen less every cover given (the visible top-level windows').
  void Build(const RECT& screen, std::vector<Cover> covers);
  // The window's cover is now `area`; empty when it covers nothing (hidden, or gone).
  void Set(HWND window, const Region& area);
  // The uncovered desktop inside `box`, from the bands it meets.
  Region Within(const RECT& box) const;
  // The whole uncovered desktop, joined again from the bands only after a change.
  const Region& All();
  // Changes whenever All() may differ from what it was; never the same for two different
  // regions in one process, whichever bands object made them.
  std::uint64_t Generation() const { return generation_; }

 private:
  // The bands the rows of `box` meet, as [first, last).
  std::pair<int, int> BandsOf(const RECT& box) const;
  RECT BandRect(int band) const;
  void List(HWND window, const Region& area);
  void Unlist(HWND window, const Region& area);

  RECT screen_{};
  std::vector<Region> bands_;
  std::vector<std::vector<HWND>> windowsIn_;           // by band
  std::unordered_map<std::uint32_t, Region> covers_;  // by handle value
  Region all_;
  bool allValid_ = false;
  std::uint64_t generation_ = 0;
};

}  // namespace win
