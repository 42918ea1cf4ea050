// The program's icon resources: the table finds each by name, every picture is a 32 x 32 XPM
// in the 16-colour palette with a mask, and the five parade frames have the shapes and the
// order that make the figures sway from left to right on the dark green band.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "resources/guarded_xpm.h"
#include "resources/icons.h"
#include "win/drawing/icon_image.h"

namespace {

using fennimaw_test::GuardedXpm;
using win::IconImage;
using win::ParseXpm;

constexpr int kIconSize = 32;
// The order matters: LoadFrames takes frame i from index 1 + i, so the parade frames must follow
// the first name in sequence.
constexpr std::array<const char*, 6> kIconNames = {"IcoFenmaw", "IcoNyoro0", "IcoNyoro1",
                                                   "IcoNyoro2", "IcoNyoro3", "IcoNyoro4"};

// Stored as 0xAARRGGBB with alpha FF, so an opaque pixel can be looked up whole, without masking.
constexpr std::array<std::uint32_t, 16> kPalette = {
    0xFF000000u, 0xFF800000u, 0xFF008000u, 0xFF808000u, 0xFF000080u, 0xFF800080u,
    0xFF008080u, 0xFFC0C0C0u, 0xFF808080u, 0xFFFF0000u, 0xFF00FF00u, 0xFFFFFF00u,
    0xFF0000FFu, 0xFFFF00FFu, 0xFF00FFFFu, 0xFFFFFFFFu};
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
constexpr std::uint32_t kBlack = 0xFF000000u;

// The number of entries an XPM array describes: values line, colour lines, pixel rows.
std::size_t EntryCount(const char* const* xpm) {
  int width = 0, height = 0, colors = 0, cpp = 0;
  // For a values line "32 32 4 1" the result is 1 + 4 + 32 = 37. A line without four numbers gives
  // 0; the guarded copy then holds one null slot, which the reader must refuse as a missing values
  // line.
  if (std::sscanf(xpm[0], "%d %d %d %d", &width, &height, &colors, &cpp) != 4) return 0;
  return static_cast<std::size_t>(1 + colors + height);
}

// A missing icon or a failed parse is recorded without stopping the caller, so a test that indexes
// pixels directly has to assert the size first. The guarded copy is unmapped on return; the image
// keeps its own pixels.
IconImage Load(const char* name) {
  IconImage image;
  const char* const* xpm = FindIconResource(name);
  if (xpm == nullptr) {
    ADD_FAILURE() << "no icon resource " << name;
    return image;
  }
  GuardedXpm copy = GuardedXpm::FromArray(xpm, EntryCount(xpm));
  EXPECT_TRUE(ParseXpm(copy.get(), image)) << name;
  return image;
}

// Rows are stored one after another: in a 32-wide image (3, 2) is element 2 * 32 + 3 = 67. There
// is no range check, so callers ask Opaque first.
std::uint32_t At(const IconImage& image, int x, int y) {
  return image.argb[static_cast<std::size_t>(y * image.width + x)];
}

// Points outside the picture count as transparent, which lets callers probe x - 1 or y + 1 at the
// border and makes an opaque border pixel part of the outline.
bool Opaque(const IconImage& image, int x, int y) {
  if (x < 0 || y < 0 || x >= image.width || y >= image.height) return false;
  return (At(image, x, y) >> 24) != 0;
}

// ---- the table ----

TEST(IconResources, ListsEachIconOnceAndEnds) {
  // A multiset keeps repeats, so a name listed twice fails the comparison; a plain set would hide
  // it.
  std::multiset<std::string> names;
  int count = 0;
  for (const IconResource* icon = IconResources; icon->Name != nullptr; ++icon) {
    // Without its closing null name the walk would run off the table; the limit stops it after a
    // bounded number of entries.
    ASSERT_LT(++count, 64) << "the table has no end";
    EXPECT_NE(icon->Xpm, nullptr) << icon->Name;
    names.insert(icon->Name);
  }
  EXPECT_EQ(names, std::multiset<std::string>(kIconNames.begin(), kIconNames.end()));
}

// A case-sensitive walk of the table that does not use FindIconResource, so the expected pointers
// are obtained independently of the function under test.
const char* const* ByExactName(const char* name) {
  for (const IconResource* icon = IconResources; icon->Name != nullptr; ++icon)
    if (std::string(icon->Name) == name) return icon->Xpm;
  return nullptr;
}

TEST(FindIconResource, MatchesNamesWithoutRegardToCase) {
  struct Case {
    const char* query;
    const char* found;  // the table's spelling, or nullptr for no match
  };
  // Besides spelling variants, the queries try a bare prefix, an extra digit, a trailing blank and
  // a trailing newline: the whole name has to match.
  const Case cases[] = {
      {"IcoFenmaw", "IcoFenmaw"},  {"icofenmaw", "IcoFenmaw"}, {"ICONYORO3", "IcoNyoro3"},
      {"iCoNyOrO0", "IcoNyoro0"},  {"IcoNyoro4", "IcoNyoro4"}, {"IcoNyoro", nullptr},
      {"IcoNyoro5", nullptr},      {"IcoNyoro00", nullptr},    {"IcoFenmaw ", nullptr},
      {"", nullptr},               {"IcoNyoro0\n", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const char* const* expected = c.found ? ByExactName(c.found) : nullptr;
    // If the table lacked the name, both lookups could return null and compare equal; this stops
    // such a case from passing.
    if (c.found) {
      ASSERT_NE(expected, nullptr);
    }
    EXPECT_EQ(FindIconResource(c.query), expected);
  }
  EXPECT_EQ(FindIconResource(nullptr), nullptr);
}

// ---- every picture ----

TEST(Icons, AreMaskedPicturesInThePalette) {
  for (const char* name : kIconNames) {
    SCOPED_TRACE(name);
    const IconImage image = Load(name);
    ASSERT_EQ(image.width, kIconSize);
    ASSERT_EQ(image.height, kIconSize);
    ASSERT_EQ(image.argb.size(), static_cast<std::size_t>(kIconSize * kIconSize));
    std::set<std::uint32_t> colors;
    int transparent = 0;
    for (std::uint32_t pixel : image.argb) {
      const std::uint32_t alpha = pixel >> 24;
      ASSERT_TRUE(alpha == 0 || alpha == 0xFF) << std::hex << pixel;
      if (alpha == 0) {
        // The whole value must be 0, not just the alpha, so no leftover colour hides behind the
        // mask.
        EXPECT_EQ(pixel, 0u);
        ++transparent;
        continue;
      }
      colors.insert(pixel);
      EXPECT_NE(std::find(kPalette.begin(), kPalette.end(), pixel), kPalette.end())
          << std::hex << pixel << " is not a colour of the 16-colour palette";
    }
    EXPECT_LE(colors.size(), 16u);
    EXPECT_GE(colors.size(), 2u) << "a picture, not a silhouette";
    // Both bounds are needed: no transparent pixel would mean no mask, and nothing but transparent
    // pixels would mean no picture.
    EXPECT_GT(transparent, 0);
    EXPECT_LT(transparent, kIconSize * kIconSize);
    // A transparent ground: the picture does not fill the square to its corners.
    for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}})
      EXPECT_FALSE(Opaque(image, x, y)) << "corner " << x << "," << y;
  }
}

// A key character that no colour line of `xpm` uses.
char UnusedKey(const char* const* xpm, std::size_t colors) {
  for (char candidate : std::string("@$%&*+=?~^`")) {
    bool used = false;
    // Only the first character of each colour line is compared, and index 1 + i steps over the
    // values line.
    for (std::size_t i = 0; i < colors; ++i) used = used || xpm[1 + i][0] == candidate;
    if (!used) return candidate;
  }
  return '\x7f';
}

TEST(Icons, DamagedCopiesAreRejected) {
  for (const char* name : kIconNames) {
    SCOPED_TRACE(name);
    const char* const* xpm = FindIconResource(name);
    ASSERT_NE(xpm, nullptr);
    const std::size_t count = EntryCount(xpm);
    // Relies on a height of 32: with 37 entries there are 37 - 1 - 32 = 4 colour lines, and the
    // pixel rows are entries 5 to 36.
    const std::size_t colors = count - 1 - kIconSize;
    const char unused = UnusedKey(xpm, colors);
    for (std::size_t row = 1 + colors; row < count; ++row) {
      SCOPED_TRACE("row " + std::to_string(row - 1 - colors));
      // Rebuilt for each row so that only one row is damaged at a time. The vector holds bare
      // pointers, so the strings put into it must live until GuardedXpm has copied them.
      std::vector<const char*> entries(xpm, xpm + count);
      const std::string shortened = std::string(xpm[row]).substr(0, kIconSize - 1);
      entries[row] = shortened.c_str();
      IconImage image;
      // The temporary copy lives until the end of the full expression, so its array stays mapped
      // while ParseXpm reads it.
      EXPECT_FALSE(ParseXpm(GuardedXpm(entries).get(), image));

      std::string unknown = xpm[row];
      // The length stays right, so only the unknown character can cause the refusal. The column
      // moves with the row: entry 5 is damaged in column 5, entry 32 in column 0, and over the 32
      // rows each column is hit once.
      unknown[row % kIconSize] = unused;
      entries[row] = unknown.c_str();
      EXPECT_FALSE(ParseXpm(GuardedXpm(entries).get(), image));
    }
    // One colour fewer than the lines that follow: the last colour line is read as a row.
    int width = 0, height = 0, n = 0, cpp = 0;
    ASSERT_EQ(std::sscanf(xpm[0], "%d %d %d %d", &width, &height, &n, &cpp), 4);
    const std::string values = std::to_string(width) + " " + std::to_string(height) + " " +
                               std::to_string(n - 1) + " " + std::to_string(cpp);
    // Declaring n - 1 colours describes one entry fewer, so the last row is left out to put the
    // guard right after the described entries. With 37 entries and 4 colours, 36 are copied and
    // the fourth colour line stands where row 0 is expected.
    std::vector<const char*> entries(xpm, xpm + count - 1);
    entries[0] = values.c_str();
    IconImage image;
    EXPECT_FALSE(ParseXpm(GuardedXpm(entries).get(), image));
  }
}

// ---- the parade frames ----

struct Box {
  // The edges start inside out so that the first opaque pixel sets all four. A figure with no
  // opaque pixel keeps them and has a height of -32.
  int left = kIconSize, top = kIconSize, right = 0, bottom = 0;  // exclusive right, bottom
  int Height() const { return bottom - top; }
};

// Each icon holds two figures, one in each half, so that along the band they are 16 apart.
constexpr int kHalf = kIconSize / 2;

// Looks only at columns 0 to 15 for figure 0 and 16 to 31 for figure 1; the box is in coordinates
// of the whole icon, not of the half.
Box FigureBox(const IconImage& image, int figure) {
  Box box;
  for (int y = 0; y < kIconSize; ++y)
    for (int x = figure * kHalf; x < (figure + 1) * kHalf; ++x)
      if (Opaque(image, x, y)) {
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x + 1);
        box.bottom = std::max(box.bottom, y + 1);
      }
  return box;
}

// Mean x of the opaque pixels of one figure in rows [top, bottom).
double MeanX(const IconImage& image, int figure, int top, int bottom) {
  double sum = 0;
  int n = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = figure * kHalf; x < (figure + 1) * kHalf; ++x)
      if (Opaque(image, x, y)) {
        sum += x;
        ++n;
      }
  // NAN fails every range or nearness check made on it, so an empty figure cannot pass as an
  // upright one.
  return n ? sum / n : NAN;
}

// How far the head stands right of the base: the top four rows against the bottom four.
double Lean(const IconImage& image, int figure) {
  // The rows are counted from the figure's own box, so its height does not matter. A head
  // averaging x = 5.5 over a base averaging 7.5 gives -2, a lean to the left.
  const Box box = FigureBox(image, figure);
  return MeanX(image, figure, box.top, box.top + 4) -
         MeanX(image, figure, box.bottom - 4, box.bottom);
}

std::array<IconImage, 5> LoadFrames() {
  std::array<IconImage, 5> frames;
  for (int i = 0; i < 5; ++i) frames[i] = Load(kIconNames[1 + i]);
  return frames;
}

// Labels the 4-connected opaque areas; returns how many there are.
int OpaqueAreas(const IconImage& image, std::vector<int>& label) {
  // The label -1 marks pixels that are transparent or not yet reached; areas are numbered from 0
  // in scan order. Pixels touching only at a corner do not join.
  label.assign(image.argb.size(), -1);
  int areas = 0;
  for (int start = 0; start < kIconSize * kIconSize; ++start) {
    if (label[start] != -1 || !Opaque(image, start % kIconSize, start / kIconSize)) continue;
    std::vector<int> stack = {start};
    label[start] = areas;
    while (!stack.empty()) {
      const int p = stack.back();
      stack.pop_back();
      const int x = p % kIconSize, y = p / kIconSize;
      for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
        const int q = (y + dy) * kIconSize + (x + dx);
        // Opaque must be tested before label[q]: a step off the right edge from (31, 4) gives q =
        // 160, which is really (0, 5), and a step off the top or bottom can leave the vector.
        if (Opaque(image, x + dx, y + dy) && label[q] == -1) {
          // Marked when pushed rather than when popped, so no pixel enters the stack twice.
          label[q] = areas;
          stack.push_back(q);
        }
      }
    }
    ++areas;
  }
  return areas;
}

TEST(NyoroFrames, ShowTwoWhiteFiguresWithBlackEyes) {
  const auto frames = LoadFrames();
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    const IconImage& image = frames[i];
    ASSERT_EQ(image.width, kIconSize);
    std::vector<int> label;
    // Together with the check below that each half holds a single label, this proves that the
    // figures do not touch across the middle and have no loose pixels.
    ASSERT_EQ(OpaqueAreas(image, label), 2);
    for (int figure = 0; figure < 2; ++figure) {
      SCOPED_TRACE("figure " + std::to_string(figure));
      int white = 0, eyes = 0, area = -1;
      for (int y = 0; y < kIconSize; ++y)
        for (int x = figure * kHalf; x < (figure + 1) * kHalf; ++x) {
          if (!Opaque(image, x, y)) continue;
          const int here = label[y * kIconSize + x];
          if (area == -1) area = here;
          EXPECT_EQ(here, area) << "one figure per half, at " << x << "," << y;
          if (At(image, x, y) == kWhite) ++white;
          // An eye is black with the figure all round it, not a dark outline.
          if (At(image, x, y) == kBlack && Opaque(image, x - 1, y) && Opaque(image, x + 1, y) &&
              Opaque(image, x, y - 1) && Opaque(image, x, y + 1))
            ++eyes;
        }
      EXPECT_GT(white, 40) << "mostly white";
      EXPECT_GE(eyes, 2) << "two eyes";
    }
  }
}

TEST(NyoroFrames, OutlinesAreLightOnTheDarkGreenBand) {
  const auto frames = LoadFrames();
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    for (int y = 0; y < kIconSize; ++y)
      for (int x = 0; x < kIconSize; ++x) {
        if (!Opaque(frames[i], x, y)) continue;
        const bool edge = !Opaque(frames[i], x - 1, y) || !Opaque(frames[i], x + 1, y) ||
                          !Opaque(frames[i], x, y - 1) || !Opaque(frames[i], x, y + 1);
        const std::uint32_t pixel = At(frames[i], x, y);
        // Every channel at least C0, so the edge stands far from RGB(0, 127, 0).
        if (edge) {
          // The mask tests the top two bits of each channel. Of the palette only C0C0C0 and FFFFFF
          // pass; yellow, FFFF00, fails on its blue channel.
          EXPECT_TRUE((pixel & 0xC0C0C0u) == 0xC0C0C0u)
              << std::hex << pixel << " at " << std::dec << x << "," << y;
        }
      }
  }
}

TEST(NyoroFrames, MiddleFrameIsOnePixelTaller) {
  const auto frames = LoadFrames();
  for (int figure = 0; figure < 2; ++figure) {
    SCOPED_TRACE("figure " + std::to_string(figure));
    const int h1 = FigureBox(frames[1], figure).Height();
    // More than ten rows also keeps the four head rows and four base rows that Lean compares from
    // overlapping.
    EXPECT_GT(h1, 10);
    EXPECT_EQ(FigureBox(frames[2], figure).Height(), h1 + 1);
    EXPECT_EQ(FigureBox(frames[3], figure).Height(), h1);
  }
}

TEST(NyoroFrames, LeanLeftThenStandThenLeanRight) {
  const auto frames = LoadFrames();
  struct Case {
    int frame;
    double min_lean, max_lean;  // head's x against the base's, in pixels
    const char* reason;
  };
  // The bounds of 99 mean no limit, since two means within a 16-pixel half differ by at most 15.
  const Case cases[] = {
      {0, -99, -1.5, "frame 0 leans left"},
      {1, -0.5, 0.5, "frame 1 stands upright"},
      {2, -0.5, 0.5, "frame 2 stands upright"},
      {3, -0.5, 0.5, "frame 3 stands upright"},
      {4, 1.5, 99, "frame 4 leans right"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    for (int figure = 0; figure < 2; ++figure) {
      SCOPED_TRACE("figure " + std::to_string(figure));
      const double lean = Lean(frames[c.frame], figure);
      EXPECT_GE(lean, c.min_lean);
      EXPECT_LE(lean, c.max_lean);
    }
  }
}

TEST(NyoroFrames, FiguresStayRootedInTheirPlaces) {
  const auto frames = LoadFrames();
  for (int figure = 0; figure < 2; ++figure) {
    SCOPED_TRACE("figure " + std::to_string(figure));
    const Box first = FigureBox(frames[0], figure);
    const double base = MeanX(frames[0], figure, first.bottom - 4, first.bottom);
    // Along the band the bases stay 16 pixels apart: the middles of the two halves.
    EXPECT_NEAR(base, figure * kHalf + kHalf / 2.0, 1.0);
    for (int i = 1; i < 5; ++i) {
      SCOPED_TRACE("frame " + std::to_string(i));
      const Box box = FigureBox(frames[i], figure);
      // With the bottom row fixed, the extra pixel of the middle frame can only be added at the
      // head.
      EXPECT_EQ(box.bottom, first.bottom);
      EXPECT_NEAR(MeanX(frames[i], figure, box.bottom - 4, box.bottom), base, 0.5);
    }
  }
}

TEST(NyoroFrames, NeighbouringFramesOfTheLoopOverlapMostly) {
  const auto frames = LoadFrames();
  // The sway runs there and back, and the modulo below closes the loop from frame 1 to frame 0, so
  // each neighbouring pair is compared in both directions.
  const int loop[] = {0, 1, 2, 3, 4, 3, 2, 1};
  for (int step = 0; step < 8; ++step) {
    const IconImage& a = frames[loop[step]];
    const IconImage& b = frames[loop[(step + 1) % 8]];
    SCOPED_TRACE("frame " + std::to_string(loop[step]) + " to " +
                 std::to_string(loop[(step + 1) % 8]));
    int both = 0, either = 0;
    for (int y = 0; y < kIconSize; ++y)
      for (int x = 0; x < kIconSize; ++x) {
        both += Opaque(a, x, y) && Opaque(b, x, y);
        either += Opaque(a, x, y) || Opaque(b, x, y);
      }
    ASSERT_GT(either, 0);
    // Shared opaque pixels over the pixels opaque in at least one frame: 300 shared out of 400
    // gives 0.75 and passes. The assertion above keeps the divisor from being 0.
    EXPECT_GE(static_cast<double>(both) / either, 0.6);
  }
}

}  // namespace
