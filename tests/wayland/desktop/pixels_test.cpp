// The Wayland desktop's own stores of pixels, without a compositor: the wallpaper reads back
// exactly what it was given, however each row is kept; a clear writes and damages only what
// was ours; a buffer known to be zero is written only where something of ours is; a frame's
// damage holds every pixel it changes and little else.
#include "win/wayland/wayland_frame_damage.h"
#include "win/wayland/wayland_picture.h"
#include "win/wayland/wayland_pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using win::wayland::Pixels;
using win::wayland::Wallpaper;

TEST(WaylandPixels, TheWallpaperReadsBackEveryPixelHoweverItsRowsAreKept) {
  constexpr int kWidth = 40;
  struct Case {
    const char* why;
    std::vector<std::uint32_t> row;
    bool keptPixelByPixel;
  };
  auto noisy = [] {
    std::vector<std::uint32_t> row(kWidth);
    for (int x = 0; x < kWidth; ++x) row[x] = 0xFF000000u | std::uint32_t(x * 977 % 251) << 8;
    return row;
  };
  auto window = [](int from, int to) {
    std::vector<std::uint32_t> row(kWidth, 0xFF3A6EA5u);
    for (int x = from; x < to; ++x) row[x] = 0xFF808080u;
    return row;
  };
  const std::vector<Case> cases = {
      {"a plain desktop's row: one run", std::vector<std::uint32_t>(kWidth, 0xFF3A6EA5u), false},
      {"a plain window on it: three runs", window(10, 25), false},
      {"a window at the left edge", window(0, 7), false},
      {"a window at the right edge", window(33, kWidth), false},
      {"one pixel different at the very end", window(kWidth - 1, kWidth), false},
      {"a photograph's row: a run a pixel", noisy(), true},
  };
  Wallpaper wallpaper(kWidth, int(cases.size()) + 1);
  for (std::size_t y = 0; y < cases.size(); ++y) wallpaper.SetRow(int(y), cases[y].row.data());
  for (std::size_t y = 0; y < cases.size(); ++y) {
    SCOPED_TRACE(cases[y].why);
    for (int x = 0; x < kWidth; ++x) ASSERT_EQ(wallpaper.At(x, int(y)), cases[y].row[x]) << "at x " << x;
  }
  // The last row was never set.
  for (int x = 0; x < kWidth; ++x) EXPECT_EQ(wallpaper.At(x, int(cases.size())), 0u);
  // Only the photograph's row is kept pixel by pixel.
  EXPECT_EQ(wallpaper.PixelsKept(), std::size_t(kWidth));
}

TEST(WaylandPixels, AClearWritesAndDamagesOnlyWhatWasOurs) {
  Pixels pixels;
  pixels.Resize(200, 100);
  EXPECT_TRUE(pixels.TakeDamage().Empty()) << "a new picture is taken whole by new surfaces";
  pixels.Clear(win::Region(RECT{0, 0, 200, 100}));
  EXPECT_TRUE(pixels.TakeDamage().Empty()) << "clearing a clear desktop changes nothing";

  pixels.FillSpans({{40, 30, 50}, {41, 30, 50}}, 0xFF112233u);
  (void)pixels.TakeDamage();
  pixels.Clear(win::Region(RECT{0, 0, 200, 100}));
  win::Region damage = pixels.TakeDamage();
  RECT box = damage.Extents();
  EXPECT_TRUE(box.left <= 30 && box.right >= 50 && box.top <= 40 && box.bottom >= 42)
      << "the cleared run is damaged";
  EXPECT_TRUE(box.left >= 30 && box.right <= 50 && box.top >= 32 && box.bottom <= 48)
      << "and little beyond it: " << box.left << "," << box.top << " " << box.right << "," << box.bottom;
  std::vector<std::uint32_t> buffer(200 * 100, 0xDEADBEEFu);
  pixels.CopyOut(buffer.data(), 200, RECT{0, 0, 200, 100}, 0, 0, false);
  for (std::uint32_t p : buffer) ASSERT_EQ(p, 0u) << "everything transparent again";
}

// Quix draws its whole trail again each Step: the lines drawn again as they were are no damage.
TEST(WaylandPixels, ARunDrawnAgainAsItWasIsNoDamage) {
  Pixels pixels;
  pixels.Resize(200, 100);
  const std::vector<win::raster::Span> line = {{40, 30, 50}, {41, 32, 52}};
  pixels.FillSpans(line, 0xFF112233u);
  EXPECT_FALSE(pixels.TakeDamage().Empty());
  pixels.FillSpans(line, 0xFF112233u);
  EXPECT_TRUE(pixels.TakeDamage().Empty()) << "the same colour again";
  pixels.FillSpans({{41, 51, 53}}, 0xFF112233u);
  EXPECT_TRUE(pixels.TakeDamage().Contains(52, 41)) << "one pixel more of it";
  pixels.FillSpans(line, 0xFF445566u);
  const win::Region damage = pixels.TakeDamage();
  EXPECT_TRUE(damage.Contains(30, 40) && damage.Contains(51, 41)) << "another colour";
}

// Quix's lines: a few long slanted lines in one frame are many boxes of damage; what is sent
// holds every changed pixel and little of the rest of the screen.
TEST(WaylandPixels, ManyBoxesOfDamageStayNearWhatChanged) {
  constexpr int kWidth = 1920, kHeight = 1080;
  Pixels pixels;
  pixels.Resize(kWidth, kHeight);
  std::vector<win::raster::Span> drawn;
  for (int line = 0; line < 4; ++line) {
    std::vector<win::raster::Span> spans;
    for (int y = 0; y < kHeight; ++y) {
      int x = y * 17 / 10 + line * 4;
      spans.push_back({y, x, x + 2});
    }
    pixels.FillSpans(spans, 0xFF112233u);
    drawn.insert(drawn.end(), spans.begin(), spans.end());
  }
  const win::Region damage = pixels.TakeDamage();
  for (const win::raster::Span& s : drawn)
    for (int x = s.x0; x < s.x1; ++x) ASSERT_TRUE(damage.Contains(x, s.y)) << x << "," << s.y;
  long area = 0;
  for (const RECT& r : damage.Rects()) area += long(r.right - r.left) * (r.bottom - r.top);
  EXPECT_LE(area, long(kWidth) * kHeight / 8) << "damaged pixels, of " << long(kWidth) * kHeight;
}

TEST(WaylandPixels, AZeroedBufferIsWrittenOnlyWhereSomethingOfOursIs) {
  Pixels pixels;
  pixels.Resize(64, 32);
  pixels.FillSpans({{5, 10, 20}}, 0xFF00FF00u);
  // The sentinel stands for memory the copy must not touch; an ordinary copy writes it all.
  for (bool zeroed : {true, false}) {
    SCOPED_TRACE(zeroed ? "into a buffer known to be zero" : "into a used buffer");
    std::vector<std::uint32_t> buffer(64 * 32, 0xDEADBEEFu);
    pixels.CopyOut(buffer.data(), 64, RECT{0, 0, 64, 32}, 0, 0, zeroed);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 64; ++x) {
        bool ours = y == 5 && x >= 10 && x < 20;
        std::uint32_t want = ours ? 0xFF00FF00u : zeroed ? 0xDEADBEEFu : 0u;
        ASSERT_EQ(buffer[std::size_t(y) * 64 + x], want) << "at " << x << "," << y;
      }
  }
}

TEST(WaylandPixels, ANewSizeKeepsWhatLiesInsideIt) {
  Pixels pixels;
  pixels.Resize(50, 50);
  pixels.FillSpans({{10, 5, 45}}, 0xFF0000FFu);
  pixels.Resize(30, 60);
  ASSERT_EQ(pixels.Width(), 30);
  ASSERT_EQ(pixels.Height(), 60);
  win::Image shown;
  pixels.Read(RECT{0, 10, 30, 11}, shown);
  for (int x = 0; x < 30; ++x) {
    SCOPED_TRACE(x);
    EXPECT_EQ(shown.At(x, 0), x >= 5 ? 0xFF0000FFu : win::wayland::kPlainDesktop);
  }
}

}  // namespace

// Every pixel that differs is in the damage, each box lies in one band of rows and its edges
// touch a differing pixel, and where nothing differs nothing is sent. An image that is null
// reads as 0, as a buffer never written does.
TEST(WaylandFrameDamage, EveryChangedPixelAndLittleElse) {
  constexpr int kWidth = 150, kHeight = 40, kStride = 160;  // rows of several blocks
  constexpr int kBand = win::wayland::kChangedBandRows;
  struct Case {
    const char* why;
    bool nextNull, shownNull;
    int changes;  // pixels changed at random
    RECT area;
    std::vector<POINT> marks = {};  // and these
    std::vector<POINT> clear = {};  // unchanged, and left out of the damage
  };
  const std::vector<Case> cases = {
      {"nothing changed", false, false, 0, RECT{0, 0, kWidth, kHeight}},
      {"one pixel", false, false, 1, RECT{0, 0, kWidth, kHeight}},
      {"a few, in part of the frame", false, false, 6, RECT{3, 5, 61, 37}},
      {"many", false, false, 300, RECT{0, 0, kWidth, kHeight}},
      {"onto a buffer never written", false, true, 40, RECT{0, 0, kWidth, kHeight}},
      {"back to transparent, into a buffer never written", true, false, 40, RECT{1, 2, kWidth, kHeight}},
      {"a narrow area", false, false, 5, RECT{0, 0, 17, kHeight}},
      {"an area ending inside a block", false, false, 60, RECT{10, 0, 139, kHeight}},
      {"a change just past a block of 64 and one just before one", false, false, 0, RECT{3, 0, kWidth, kHeight},
       {{3 + 64, 4}, {kWidth - 64 - 1, 20}}},
      // As Quix's newest and oldest lines cross a band: not one box over the columns between.
      {"two changes of one band, far apart", false, false, 0, RECT{0, 0, kWidth, kHeight},
       {{2, 9}, {kWidth - 3, 12}}, {{kWidth / 2, 10}, {kWidth / 2, 12}}},
  };
  std::mt19937 random(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<std::uint32_t> shown(std::size_t(kStride) * kHeight), next;
    for (std::uint32_t& p : shown) p = c.shownNull ? 0u : (random() % 3 ? 0u : 0xFF000000u | random() % 4);
    next = c.nextNull ? std::vector<std::uint32_t>(shown.size(), 0u) : shown;
    if (c.nextNull)
      for (std::uint32_t& p : shown) p = random() % 5 ? 0u : 0xFF0000FFu;
    for (int i = 0; i < c.changes; ++i) {
      std::size_t at = std::size_t(random() % kHeight) * kStride + random() % kStride;
      next[at] ^= 0xFF00FF00u;
    }
    for (POINT at : c.marks) next[std::size_t(at.y) * kStride + at.x] ^= 0xFF00FF00u;
    const win::Region damage = win::wayland::ChangedBoxes(c.nextNull ? nullptr : next.data(),
                                                          c.shownNull ? nullptr : shown.data(), kStride, c.area);
    auto differs = [&](int x, int y) {
      std::size_t at = std::size_t(y) * kStride + x;
      return x >= c.area.left && x < c.area.right && y >= c.area.top && y < c.area.bottom && next[at] != shown[at];
    };
    bool anyDiffers = false;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kStride; ++x) {
        if (!differs(x, y)) continue;
        anyDiffers = true;
        ASSERT_TRUE(damage.Contains(x, y)) << "changed at " << x << "," << y;
      }
    EXPECT_EQ(damage.Empty(), !anyDiffers);
    for (POINT at : c.clear) EXPECT_FALSE(damage.Contains(at.x, at.y)) << "sent at " << at.x << "," << at.y;
    for (const RECT& r : damage.Rects()) {
      SCOPED_TRACE(std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right) + "," +
                   std::to_string(r.bottom));
      bool left = false, right = false, top = false, bottom = false;
      for (int y = r.top; y < r.bottom; ++y) left |= differs(r.left, y), right |= differs(r.right - 1, y);
      for (int x = r.left; x < r.right; ++x) top |= differs(x, r.top), bottom |= differs(x, r.bottom - 1);
      EXPECT_TRUE(left && right && top && bottom) << "each edge touches a change";
      // A box per band: one box round changes far apart in rows would send what lies between.
      for (int band = r.top / kBand * kBand; band < r.bottom; band += kBand) {
        bool changed = false;
        for (int y = std::max<int>(band, r.top); y < std::min<int>(band + kBand, r.bottom); ++y)
          for (int x = r.left; x < r.right; ++x) changed |= differs(x, y);
        EXPECT_TRUE(changed) << "a change in the rows from " << band;
      }
    }
  }
}
