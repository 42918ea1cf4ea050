// The desktop's shadow: one byte a pixel, the shown state in its low four bits and the wanted
// state in its high four (0 while nothing is wanted there). A state is 0 for unknown, 1 for
// the background, 2 to 15 for a colour of a small palette. The bytes come from calloc, so the
// pages no drawing reached cost no memory.
#include "win/drawing/shown_desktop.h"

#include "win/backend.h"

#include <pixman.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

namespace win {

namespace {

constexpr std::uint8_t kBackground = 1;
constexpr int kFirstColour = 2;
constexpr int kStates = 16;

// Where a repaint costs a request a rectangle (X), the background's runs within a band of
// kBoxRows rows that lie no more than kBoxGap columns apart go as the one box round them,
// when every pixel of that box is known: the colours inside it are filled again after it.
// A slanted line wiped as its thousand runs would be a thousand requests.
constexpr int kBoxRows = 8;
constexpr int kBoxGap = 8;

// A send that asked for no more pixels than this goes as it was asked (the Block game's ball:
// a wipe and a disc, each one request), and only the states are brought up to date: looking
// for what changed in a few hundred pixels costs more than sending them.
constexpr std::size_t kAsAskedMost = 1024;

// A drawing call as it was asked, for a send that goes as asked.
struct Asked {
  bool background = false;
  COLORREF color = 0;
  std::vector<raster::Span> spans;
  Region area;
};

// A drawing call of this batch, from its first line on: what a line drawn again relies on
// (the order of the last batch's calls) and what is marked again when that fails.
struct Record {
  int state = 0;
  std::shared_ptr<const std::vector<raster::Span>> spans;  // a line or a fill
  Region area;                                              // a wipe (state kBackground)
  std::int64_t lastOrder = -1;  // a line drawn again: its place in the last batch
};

// Boxes round what this batch marked outside the shortcut; past this many, lines are marked
// whole.
constexpr std::size_t kFootprintsMost = 32;

// Batches are numbered across fresh shadows: a line's memory of one never matches another.
std::uint64_t nextBatch = 1;

struct FreeBytes {
  void operator()(std::uint8_t* p) const { std::free(p); }
};

struct Shadow {
  int width = 0, height = 0;
  std::unique_ptr<std::uint8_t[], FreeBytes> bytes;
  std::array<COLORREF, kStates> colour{};
  std::array<std::uint64_t, kStates> lastUse{};
  int states = kFirstColour;  // one past the last state given to a colour
  std::uint64_t uses = 0;
  std::vector<raster::Span> touched;                       // where something is wanted
  std::size_t asked = 0;       // pixels asked for since the last send
  std::vector<Asked> calls;    // those calls while they are few
  std::vector<Asked> spare;    // calls of earlier sends, their memory kept for the next ones
  std::array<std::vector<raster::Span>, kStates> changed;  // what a send changes, by state
  std::vector<pixman_box16_t> boxes;
  std::vector<std::uint32_t> rowStart;  // for sorting runs by row
  std::vector<raster::Span> sorted;
  // The shortcut for lines drawn again. Shown states change outside a send (a forget, an
  // eviction, a new size) only with a new epoch; a line drawn again relies on the states its
  // last batch left, so on the epoch that batch ended in.
  std::uint64_t batch = nextBatch++;
  std::uint64_t epoch = 0, lastEpoch = ~std::uint64_t{0};
  bool drawn = false;  // anything asked in this batch
  std::vector<Record> records, lastRecords;
  std::size_t firstSkipped = SIZE_MAX;
  std::vector<RECT> footprints;
  std::vector<bool> seen;
};

Shadow& S() {
  // Never destroyed: a shut-down run from an exit handler comes after static destruction.
  static Shadow& shadow = *new Shadow;
  return shadow;
}

std::uint8_t* Row(Shadow& s, int y) { return s.bytes.get() + std::size_t(y) * std::size_t(s.width); }

// Bytes for the desktop's size now; a new size starts with nothing known. False when there
// are none, and the drawing goes straight to the backend.
bool Ready(Shadow& s) {
  const RECT screen = CurrentBackend().ScreenRect();
  const int w = std::max<int>(0, screen.right), h = std::max<int>(0, screen.bottom);
  if (s.bytes && w == s.width && h == s.height) return true;
  if (!s.touched.empty() || !s.calls.empty() || s.drawn) SendWanted();
  s.bytes.reset();
  ++s.epoch;
  s.states = kFirstColour;
  s.width = w, s.height = h;
  if (w == 0 || h == 0) return false;
  s.bytes.reset(static_cast<std::uint8_t*>(std::calloc(std::size_t(w) * std::size_t(h), 1)));
  return bool(s.bytes);
}

// The colour's state; with every state taken, the one least lately used is forgotten
// wherever it is shown, and taken.
int StateOf(Shadow& s, COLORREF color) {
  ++s.uses;
  for (int i = kFirstColour; i < s.states; ++i)
    if (s.colour[i] == color) {
      s.lastUse[i] = s.uses;
      return i;
    }
  int state = s.states;
  if (state < kStates) {
    ++s.states;
  } else {
    SendWanted();
    state = int(std::min_element(s.lastUse.begin() + kFirstColour, s.lastUse.end()) - s.lastUse.begin());
    std::uint8_t* b = s.bytes.get();
    for (std::size_t i = 0, n = std::size_t(s.width) * std::size_t(s.height); i < n; ++i)
      if (b[i] == state) b[i] = 0;
    ++s.epoch;
  }
  s.colour[state] = color;
  s.lastUse[state] = s.uses;
  return state;
}

constexpr std::uint64_t kLow = 0x0F0F0F0F0F0F0F0Full, kOnes = 0x0101010101010101ull;

// Whether every byte of [x0, x1) is `byte`, eight at a time.
[[gnu::always_inline]] inline bool AllAre(const std::uint8_t* row, int x0, int x1, std::uint8_t byte) {
  const std::uint64_t word = kOnes * byte;
  int x = x0;
  for (; x + 8 <= x1; x += 8) {
    std::uint64_t v;
    std::memcpy(&v, row + x, 8);
    if (v != word) return false;
  }
  for (; x < x1; ++x)
    if (row[x] != byte) return false;
  return true;
}

// A span that shows the state already, with nothing else wanted there yet, changes nothing:
// most of a trail drawn again goes no further than this look.
[[gnu::always_inline]] inline void Want(Shadow& s, int y, int x0, int x1, int state) {
  if (y < 0 || y >= s.height) return;
  x0 = std::max(x0, 0), x1 = std::min(x1, s.width);
  if (x0 >= x1) return;
  std::uint8_t* row = Row(s, y);
  if (x1 - x0 == 1) {  // a steep line's pixel
    const std::uint8_t b = row[x0];
    if (b == state) return;
    row[x0] = std::uint8_t((b & 0x0F) | (state << 4));
    if (b < 0x10) s.touched.push_back(raster::Span{y, x0, x1});
    return;
  }
  if (AllAre(row, x0, x1, std::uint8_t(state))) return;
  const std::uint64_t high = kOnes * std::uint64_t(state << 4);
  // A pixel something was wanted at already lies in a span noted before: a line drawn again
  // across a wiped box needs no spans of its own there.
  std::uint64_t wantedBefore = kOnes;
  int x = x0;
  for (; x + 8 <= x1; x += 8) {
    std::uint64_t v;
    std::memcpy(&v, row + x, 8);
    wantedBefore &= (((v >> 4) & kLow) + kLow) >> 4;
    v = (v & kLow) | high;
    std::memcpy(row + x, &v, 8);
  }
  for (; x < x1; ++x) {
    if (row[x] < 0x10) wantedBefore = 0;
    row[x] = std::uint8_t((row[x] & 0x0F) | (state << 4));
  }
  if ((wantedBefore & kOnes) != kOnes) s.touched.push_back(raster::Span{y, x0, x1});
}

void Add(std::vector<raster::Span>& runs, int y, int x) {
  if (!runs.empty() && runs.back().y == y && runs.back().x1 == x) ++runs.back().x1;
  else runs.push_back(raster::Span{y, x, x + 1});
}

// The span's wanted pixels become its shown ones; those that differ are noted to be sent.
// Eight bytes at a time where none of them differs (most of a wiped box, drawn back).
void Resolve(Shadow& s, const raster::Span& sp, bool note) {
  auto nonzero = [](std::uint64_t nibbles) { return ((nibbles + kLow) >> 4) & kOnes; };
  std::uint8_t* row = Row(s, sp.y);
  int x = sp.x0;
  if (!note) {
    // Each wanted state becomes the shown one, eight bytes at a time with no look at them.
    for (; x + 8 <= sp.x1; x += 8) {
      std::uint64_t v;
      std::memcpy(&v, row + x, 8);
      const std::uint64_t wanted = (v >> 4) & kLow, shown = v & kLow;
      const std::uint64_t take = nonzero(wanted) * 0x0F;  // 0x0F in each byte wanted
      v = (wanted & take) | (shown & ~take);
      std::memcpy(row + x, &v, 8);
    }
    for (; x < sp.x1; ++x)
      if (row[x] >= 0x10) row[x] = std::uint8_t(row[x] >> 4);
    return;
  }
  while (x < sp.x1) {
    if (sp.x1 - x >= 8) {
      std::uint64_t v;
      std::memcpy(&v, row + x, 8);
      const std::uint64_t wanted = (v >> 4) & kLow, shown = v & kLow;
      if ((nonzero(wanted) & nonzero(wanted ^ shown)) == 0) {
        std::memcpy(row + x, &shown, 8);
        x += 8;
        continue;
      }
    }
    for (const int stop = std::min(sp.x1, x + 8); x < stop; ++x) {
      const std::uint8_t b = row[x], wanted = std::uint8_t(b >> 4);
      if (!wanted) continue;
      row[x] = wanted;
      if (note && wanted != (b & 0x0F)) Add(s.changed[wanted], sp.y, x);
    }
  }
}

// A call to keep, made from one of an earlier send: a Step's calls allocate nothing.
Asked& NewCall(Shadow& s) {
  if (s.spare.empty()) return s.calls.emplace_back();
  s.calls.push_back(std::move(s.spare.back()));
  s.spare.pop_back();
  return s.calls.back();
}

void ClearCalls(Shadow& s) {
  for (Asked& call : s.calls) s.spare.push_back(std::move(call));
  s.calls.clear();
}

constexpr auto ByRow = [](const raster::Span& a, const raster::Span& b) {
  return a.y != b.y ? a.y < b.y : a.x0 < b.x0;
};

// Runs in ByRow's order, in time linear in the runs and the rows they span: bucketed by row,
// then each row's few runs put in order.
void SortByRow(Shadow& s, std::vector<raster::Span>& runs) {
  if (std::is_sorted(runs.begin(), runs.end(), ByRow)) return;
  int lo = runs.front().y, hi = lo;
  for (const raster::Span& r : runs) lo = std::min(lo, r.y), hi = std::max(hi, r.y);
  std::vector<std::uint32_t>& start = s.rowStart;
  start.assign(std::size_t(hi - lo) + 2, 0);
  for (const raster::Span& r : runs) ++start[std::size_t(r.y - lo) + 1];
  for (std::size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
  s.sorted.resize(runs.size());
  for (const raster::Span& r : runs) s.sorted[start[std::size_t(r.y - lo)]++] = r;
  runs.swap(s.sorted);
  // start[i] is now where row lo + i ends.
  for (std::size_t i = 0, from = 0; i + 1 < start.size(); from = start[i++]) {
    const auto first = runs.begin() + std::ptrdiff_t(from), last = runs.begin() + std::ptrdiff_t(start[i]);
    if (last - first > 1)
      std::sort(first, last, [](const raster::Span& a, const raster::Span& b) { return a.x0 < b.x0; });
  }
}

pixman_box16_t Box(int x0, int y0, int x1, int y1) {
  return pixman_box16_t{std::int16_t(x0), std::int16_t(y0), std::int16_t(x1), std::int16_t(y1)};
}

Region RegionOf(const std::vector<pixman_box16_t>& boxes) {
  pixman_region16_t made;
  pixman_region_init_rects(&made, boxes.data(), int(boxes.size()));
  Region region;
  pixman_region_copy(region.Raw(), &made);
  pixman_region_fini(&made);
  return region;
}

bool AllKnown(Shadow& s, const pixman_box16_t& box) {
  for (int y = box.y1; y < box.y2; ++y)
    if (std::memchr(Row(s, y) + box.x1, 0, std::size_t(box.x2 - box.x1))) return false;
  return true;
}

// The background's runs (sorted by row) as boxes, each band's runs gathered where that
// repaints only known pixels; the colours inside a gathered box are noted to be filled again.
Region Gathered(Shadow& s, std::vector<raster::Span>& runs) {
  std::vector<pixman_box16_t>& out = s.boxes;
  out.clear();
  std::vector<pixman_box16_t> gathered;
  for (std::size_t i = 0; i < runs.size();) {
    const int bandEnd = (runs[i].y / kBoxRows + 1) * kBoxRows;
    std::size_t end = i;
    while (end < runs.size() && runs[end].y < bandEnd) ++end;
    std::sort(runs.begin() + std::ptrdiff_t(i), runs.begin() + std::ptrdiff_t(end),
              [](const raster::Span& a, const raster::Span& b) { return a.x0 < b.x0; });
    for (std::size_t j = i; j < end;) {
      pixman_box16_t box = Box(runs[j].x0, runs[j].y, runs[j].x1, runs[j].y + 1);
      std::size_t k = j + 1;
      for (; k < end && runs[k].x0 <= box.x2 + kBoxGap; ++k) {
        box.x2 = std::int16_t(std::max<int>(box.x2, runs[k].x1));
        box.y1 = std::int16_t(std::min<int>(box.y1, runs[k].y));
        box.y2 = std::int16_t(std::max<int>(box.y2, runs[k].y + 1));
      }
      if (k - j > 1 && AllKnown(s, box)) {
        out.push_back(box);
        gathered.push_back(box);
      } else {
        for (std::size_t m = j; m < k; ++m) out.push_back(Box(runs[m].x0, runs[m].y, runs[m].x1, runs[m].y + 1));
      }
      j = k;
    }
    i = end;
  }
  // Every state is resolved by now (nothing wanted), so a byte names a colour when any bit
  // above the lowest is set: eight bytes of background or unknown are passed at once.
  constexpr std::uint64_t kColourBits = 0x0E0E0E0E0E0E0E0Eull;
  for (const pixman_box16_t& box : gathered)
    for (int y = box.y1; y < box.y2; ++y) {
      const std::uint8_t* row = Row(s, y);
      int x = box.x1;
      for (; x + 8 <= box.x2; x += 8) {
        std::uint64_t v;
        std::memcpy(&v, row + x, 8);
        if (v & kColourBits)
          for (int i = x; i < x + 8; ++i)
            if (row[i] >= kFirstColour) Add(s.changed[row[i]], y, i);
      }
      for (; x < box.x2; ++x)
        if (row[x] >= kFirstColour) Add(s.changed[row[x]], y, x);
    }
  return RegionOf(out);
}

void AddFootprint(Shadow& s, const RECT& box) {
  if (s.footprints.size() <= kFootprintsMost) s.footprints.push_back(box);
}

RECT BoxOf(const std::vector<raster::Span>& spans) {
  RECT box{spans.front().x0, spans.front().y, spans.front().x1, spans.front().y + 1};
  for (const raster::Span& sp : spans) {
    box.left = std::min(box.left, sp.x0), box.right = std::max(box.right, sp.x1);
    box.top = std::min(box.top, sp.y), box.bottom = std::max(box.bottom, sp.y + 1);
  }
  return box;
}

bool Meet(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

void MarkAll(Shadow& s, const std::vector<raster::Span>& spans, int state) {
  for (const raster::Span& sp : spans) Want(s, sp.y, sp.x0, sp.x1, state);
}

void MarkArea(Shadow& s, const Region& area) {
  for (const RECT& r : area.Rects())
    for (int y = r.top; y < r.bottom; ++y) Want(s, y, r.left, r.right, kBackground);
}

// Whether every pixel of [x0, x1) on row y has something wanted.
bool AllWanted(Shadow& s, int y, int x0, int x1) {
  if (y < 0 || y >= s.height) return true;
  const std::uint8_t* row = Row(s, y);
  for (int x = std::max(x0, 0); x < std::min(x1, s.width); ++x)
    if (row[x] < 0x10) return false;
  return true;
}

bool AllWanted(Shadow& s, const Record& r) {
  if (r.spans) {
    for (const raster::Span& sp : *r.spans)
      if (!AllWanted(s, sp.y, sp.x0, sp.x1)) return false;
    return true;
  }
  for (const RECT& box : r.area.Rects())
    for (int y = box.top; y < box.bottom; ++y)
      if (!AllWanted(s, y, box.left, box.right)) return false;
  return true;
}

// A line skipped where nothing was marked before it ends right when, at the send, the last
// batch's calls that this one draws again come in the same order, and each call of the last
// batch after the first of them that is not drawn again now lies under marked pixels: then a
// pixel nothing marked shows what the last call over it drew, which is drawn again last.
bool SkipsHold(Shadow& s) {
  if (s.epoch != s.lastEpoch) return false;
  s.seen.assign(s.lastRecords.size(), false);
  std::int64_t last = -1;
  std::size_t first = s.lastRecords.size();
  for (const Record& r : s.records) {
    if (r.lastOrder < 0) continue;
    if (r.lastOrder <= last) return false;
    last = r.lastOrder;
    first = std::min(first, std::size_t(r.lastOrder));
    s.seen[std::size_t(r.lastOrder)] = true;
  }
  for (std::size_t i = first; i < s.lastRecords.size(); ++i)
    if (!s.seen[i] && !AllWanted(s, s.lastRecords[i])) return false;
  return true;
}

// The batch's calls are done: where a skip does not hold, its calls from the first skipped
// line on are marked again, in order, whole.
void EndBatch(Shadow& s) {
  if (s.firstSkipped != SIZE_MAX && !SkipsHold(s))
    for (std::size_t i = s.firstSkipped; i < s.records.size(); ++i) {
      const Record& r = s.records[i];
      if (r.spans) MarkAll(s, *r.spans, r.state);
      else MarkArea(s, r.area);
    }
  s.lastRecords.swap(s.records);
  s.records.clear();
  s.footprints.clear();
  s.firstSkipped = SIZE_MAX;
  s.drawn = false;
  s.lastEpoch = s.epoch;
  s.batch = nextBatch++;
}

// What a call asks for, counted for a send that goes as asked.
void NoteAsked(Shadow& s, const std::vector<raster::Span>& spans, COLORREF color) {
  if (s.asked > kAsAskedMost) {
    ClearCalls(s);
  } else if (!s.calls.empty() && !s.calls.back().background && s.calls.back().color == color) {
    s.calls.back().spans.insert(s.calls.back().spans.end(), spans.begin(), spans.end());
  } else {
    Asked& call = NewCall(s);
    call.background = false;
    call.color = color;
    call.spans.assign(spans.begin(), spans.end());
    call.area = Region();
  }
}

// A line drawn again: its pixels show its colour, or a later line's of the last batch that is
// drawn again later now, so it is marked only where this batch marked before it.
void MarkWhereMarked(Shadow& s, const ShownLine& line, int state) {
  const std::vector<raster::Span>& spans = *line.spans;
  for (const RECT& f : s.footprints) {
    if (!Meet(f, line.box)) continue;
    auto from = spans.begin(), to = spans.end();
    if (line.slope != 0) {
      // The rows inside the box, then, the runs moving one way, those that reach into it.
      const int top = spans.front().y, rows = int(spans.size());
      to = from + std::clamp(f.bottom - top, 0, rows);
      from += std::clamp(f.top - top, 0, rows);
      const auto leftOf = [&](const raster::Span& sp) { return sp.x1 <= f.left; };
      const auto rightOf = [&](const raster::Span& sp) { return sp.x0 >= f.right; };
      if (line.slope > 0) {
        from = std::partition_point(from, to, leftOf);
        to = std::partition_point(from, to, std::not_fn(rightOf));
      } else {
        from = std::partition_point(from, to, rightOf);
        to = std::partition_point(from, to, std::not_fn(leftOf));
      }
    } else {
      from = std::lower_bound(from, to, f.top,
                              [](const raster::Span& sp, int y) { return sp.y < y; });
    }
    for (auto it = from; it != to && it->y < f.bottom; ++it)
      if (it->x1 > f.left && it->x0 < f.right)
        Want(s, it->y, std::max<int>(it->x0, f.left), std::min<int>(it->x1, f.right), state);
  }
}

// The state a drawing call marks, or -1 when it went straight to the backend.
int Begin(Shadow& s, const std::vector<raster::Span>& spans, COLORREF color) {
  if (spans.empty()) return -1;
  if (!Ready(s)) {
    CurrentBackend().FillSpans(spans, color);
    return -1;
  }
  const int state = StateOf(s, color);  // may end the batch, to take a state
  s.drawn = true;
  return state;
}

}  // namespace

ShownLine MakeShownLine(std::vector<raster::Span> spans) {
  ShownLine line;
  if (!spans.empty()) line.box = BoxOf(spans);
  for (const raster::Span& sp : spans) line.pixels += std::size_t(std::max(0, sp.x1 - sp.x0));
  bool up = true, down = true;
  for (std::size_t i = 1; i < spans.size(); ++i) {
    const raster::Span &a = spans[i - 1], &b = spans[i];
    if (b.y != a.y + 1) up = down = false;
    up = up && b.x0 >= a.x0 && b.x1 >= a.x1;
    down = down && b.x0 <= a.x0 && b.x1 <= a.x1;
  }
  line.slope = up ? 1 : down ? -1 : 0;
  line.spans = std::make_shared<const std::vector<raster::Span>>(std::move(spans));
  return line;
}

void WantLine(ShownLine& line, COLORREF color) {
  const std::vector<raster::Span>& spans = *line.spans;
  Shadow& s = S();
  const int state = Begin(s, spans, color);
  if (state < 0) return;
  s.asked += line.pixels;
  Record record{state, line.spans, Region(), -1};
  const bool again = line.batch + 1 == s.batch && line.state == state && s.epoch == s.lastEpoch;
  if (again) record.lastOrder = line.order;
  if (again && s.footprints.size() <= kFootprintsMost) {
    MarkWhereMarked(s, line, state);
    s.firstSkipped = std::min(s.firstSkipped, s.records.size());
  } else {
    MarkAll(s, spans, state);
    AddFootprint(s, line.box);
  }
  line.batch = s.batch;
  line.order = std::uint32_t(s.records.size());
  line.state = state;
  s.records.push_back(std::move(record));
  NoteAsked(s, spans, color);
}

void WantFilled(const std::vector<raster::Span>& spans, COLORREF color) {
  Shadow& s = S();
  const int state = Begin(s, spans, color);
  if (state < 0) return;
  for (const raster::Span& sp : spans) {
    s.asked += std::size_t(std::max(0, sp.x1 - sp.x0));
    Want(s, sp.y, sp.x0, sp.x1, state);
  }
  AddFootprint(s, BoxOf(spans));
  if (!s.records.empty())
    s.records.push_back(
        Record{state, std::make_shared<const std::vector<raster::Span>>(spans), Region(), -1});
  NoteAsked(s, spans, color);
}

void WantBackground(const Region& area) {
  if (area.Empty()) return;
  Shadow& s = S();
  if (!Ready(s)) {
    CurrentBackend().RepaintBackground(area);
    return;
  }
  s.drawn = true;
  for (const RECT& r : area.EachRect()) {
    s.asked += std::size_t(r.right - r.left) * std::size_t(r.bottom - r.top);
    for (int y = r.top; y < r.bottom; ++y) Want(s, y, r.left, r.right, kBackground);
    AddFootprint(s, r);
  }
  if (!s.records.empty()) s.records.push_back(Record{kBackground, nullptr, area, -1});
  if (s.asked > kAsAskedMost) {
    ClearCalls(s);
  } else {
    Asked& call = NewCall(s);
    call.background = true;
    call.color = 0;
    call.spans.clear();
    call.area = area;
  }
}

void SendWanted() {
  Shadow& s = S();
  if (s.drawn) EndBatch(s);
  if (s.touched.empty() && s.calls.empty()) return;
  for (std::vector<raster::Span>& runs : s.changed) runs.clear();
  const bool asAsked = s.asked <= kAsAskedMost;
  for (const raster::Span& sp : s.touched) Resolve(s, sp, !asAsked);
  s.touched.clear();
  s.asked = 0;
  Backend& backend = CurrentBackend();
  if (asAsked) {
    for (const Asked& call : s.calls) {
      if (call.background) backend.RepaintBackground(call.area);
      else backend.FillSpans(call.spans, call.color);
    }
    ClearCalls(s);
    return;
  }
  // The background first: a gathered box repaints colours that are filled again after it.
  if (std::vector<raster::Span>& runs = s.changed[kBackground]; !runs.empty()) {
    SortByRow(s, runs);
    if (backend.RepaintCostsPerRectangle()) {
      backend.RepaintBackground(Gathered(s, runs));
    } else {
      s.boxes.clear();
      for (const raster::Span& r : runs) s.boxes.push_back(Box(r.x0, r.y, r.x1, r.y + 1));
      backend.RepaintBackground(RegionOf(s.boxes));
    }
  }
  for (int state = kFirstColour; state < s.states; ++state) {
    std::vector<raster::Span>& runs = s.changed[state];
    if (runs.empty()) continue;
    SortByRow(s, runs);
    backend.FillSpans(runs, s.colour[state]);
  }
}

void ForgetShown(const Region& area) {
  Shadow& s = S();
  if (!s.bytes || area.Empty()) return;
  ++s.epoch;
  for (const RECT& r : area.EachRect()) {
    const int x0 = std::max<int>(0, r.left), x1 = std::min<int>(s.width, r.right);
    for (int y = std::max<int>(0, r.top); y < std::min<int>(s.height, r.bottom); ++y) {
      std::uint8_t* row = Row(s, y);
      // Eight bytes at a time, written only where something is shown: the pages of a
      // desktop never drawn on stay untouched, and cost no memory.
      int x = x0;
      for (; x + 8 <= x1; x += 8) {
        std::uint64_t v;
        std::memcpy(&v, row + x, 8);
        if (!(v & kLow)) continue;
        v &= ~kLow;
        std::memcpy(row + x, &v, 8);
      }
      for (; x < x1; ++x)
        if (row[x] & 0x0F) row[x] &= 0xF0;
    }
  }
}

void ForgetAllShown() {
  Shadow& s = S();
  if (!s.bytes) return;
  ++s.epoch;
  if (s.touched.empty() && !s.drawn) {
    s.bytes.reset();  // given back: a new surface may never be drawn on where this one was
    s.states = kFirstColour;
    return;
  }
  std::uint8_t* b = s.bytes.get();
  for (std::size_t i = 0, n = std::size_t(s.width) * std::size_t(s.height); i < n; ++i) b[i] &= 0xF0;
}

void ResetShownDesktop() { S() = Shadow{}; }

}  // namespace win
