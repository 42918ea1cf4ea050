// The XPM reader against arrays made by hand: what it accepts it reads exactly, and whatever
// is malformed it refuses without reading past the described entries and leaves its output empty.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "resources/guarded_xpm.h"
#include "win/drawing/icon_image.h"

namespace {

using fennimaw_test::GuardedXpm;
using win::IconImage;
using win::ParseXpm;

// A non-empty image to hand to the reader, so that stale contents show up if a refusal fails to
// clear them or a success fails to replace them.
IconImage Filled() {
  IconImage image;
  image.width = 1;
  image.height = 1;
  image.argb = {0xFF123456u};
  return image;
}

void ExpectEmpty(const IconImage& image) {
  EXPECT_EQ(image.width, 0);
  EXPECT_EQ(image.height, 0);
  EXPECT_TRUE(image.argb.empty());
}

// The expected pixels run row by row as 0xAARRGGBB, with 0 for a transparent one.
struct GoodCase {
  const char* reason;
  std::vector<const char*> xpm;
  int width, height;
  std::vector<std::uint32_t> argb;
};

TEST(ParseXpm, ReadsWellFormedArrays) {
  // In the first case "#FF8000" becomes 0xFFFF8000 and "." becomes 0, so the rows ".ab" and "ba."
  // give six pixels with the transparent one first and last. In the two-character case the row
  // "aaab" is split into "aa" and "ab", and the key of three blanks before "c" is two blanks plus
  // the separator.
  const std::vector<GoodCase> cases = {
      {"hex colours in either case and a transparent colour",
       {"3 2 3 1", ". c None", "a c #FF8000", "b c #00ff7f", ".ab", "ba."},
       3, 2,
       {0x00000000u, 0xFFFF8000u, 0xFF00FF7Fu, 0xFF00FF7Fu, 0xFFFF8000u, 0x00000000u}},
      {"the colour names whose meaning is the palette's, in any case",
       {"8 1 8 1", "k c black", "w c White", "r c RED", "g c green", "b c blue", "y c yellow",
        "m c Magenta", "c c cyan", "kwrgbymc"},
       8, 1,
       {0xFF000000u, 0xFFFFFFFFu, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u,
        0xFFFF00FFu, 0xFF00FFFFu}},
      {"a blank as the pixel character, None in capitals",
       {"2 1 2 1", "  c NONE", "x c #000080", " x"},
       2, 1,
       {0x00000000u, 0xFF000080u}},
      {"other keys before and after the colour key are skipped",
       {"1 2 2 1", "a s background m white c None", "b m black g4 #000000 c #808080", "a", "b"},
       1, 2,
       {0x00000000u, 0xFF808080u}},
      {"tabs between the words",
       {"2\t1 1\t1", "a\tc\t#C0C0C0", "aa"},
       2, 1,
       {0xFFC0C0C0u, 0xFFC0C0C0u}},
      {"a hot spot after the four values",
       {"1 1 1 1 0 0", "a c #FFFFFF", "a"},
       1, 1,
       {0xFFFFFFFFu}},
      {"two characters per pixel, keys differing only in the second",
       {"2 2 3 2", "aa c #800000", "ab c #008000", "   c None", "aaab", "ab  "},
       2, 2,
       {0xFF800000u, 0xFF008000u, 0xFF008000u, 0x00000000u}},
  };
  for (const GoodCase& c : cases) {
    SCOPED_TRACE(c.reason);
    // The arrays carry no closing null, so the reader has to stop by the counts in the values
    // line; one entry too many hits the guard page.
    GuardedXpm xpm(c.xpm);
    IconImage image = Filled();
    ASSERT_TRUE(ParseXpm(xpm.get(), image));
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    EXPECT_EQ(image.argb, c.argb);
  }
}

// The accepted side of the size limit; the malformed cases hold the other side with 257 in each
// direction.
TEST(ParseXpm, ReadsTheLargestSize) {
  const std::string row(256, 'a');
  std::vector<const char*> entries = {"256 256 1 1", "a c #0000FF"};
  // The same pointer is pushed for all rows, but GuardedXpm copies each entry separately, so every
  // row has its own guard page. The string must outlive that copying.
  for (int y = 0; y < 256; ++y) entries.push_back(row.c_str());
  GuardedXpm xpm(entries);
  IconImage image;
  ASSERT_TRUE(ParseXpm(xpm.get(), image));
  EXPECT_EQ(image.width, 256);
  EXPECT_EQ(image.height, 256);
  ASSERT_EQ(image.argb.size(), 256u * 256u);
  // Stops at the first wrong pixel, where an expectation could report up to 65536 of them.
  for (std::uint32_t pixel : image.argb) ASSERT_EQ(pixel, 0xFF0000FFu);
}

struct BadCase {
  const char* reason;
  // A faulty values line comes alone, so the reader must stop there; later faults come with
  // every entry the values line describes, so a missed check fails the expectation. Either
  // way the guard makes a read beyond the entries given fatal.
  std::vector<const char*> xpm;
};

TEST(ParseXpm, RejectsMalformedArrays) {
  // Many cases sit one step from an accepted form: four or six values are read, but three, five
  // and seven are refused. For "2 1 1 2" a row needs 2 * 2 = 4 characters, so "aaa" fails on
  // length, while "aaab" has the right length and fails because "ab" has no colour. In the case of
  // a row read as a colour line, two colours are declared, so the "a" after the first colour line
  // is taken as the second and lacks a key.
  const std::vector<BadCase> cases = {
      {"values line missing", {nullptr}},
      {"values line empty", {""}},
      {"three values", {"1 1 1"}},
      {"five values", {"1 1 1 1 0"}},
      {"seven values", {"1 1 1 1 0 0 0"}},
      {"an extension marker", {"1 1 1 1 XPMEXT"}},
      {"a letter among the values", {"1 x 1 1"}},
      {"a sign before a value", {"-1 1 1 1"}},
      {"a value with trailing junk", {"1 1 1 1x"}},
      {"a value that would overflow", {"99999999999 1 1 1"}},
      {"width 0", {"0 1 1 1"}},
      {"height 0", {"1 0 1 1"}},
      {"width over 256", {"257 1 1 1"}},
      {"height over 256", {"1 257 1 1"}},
      {"no colours", {"1 1 0 1"}},
      {"more than 256 colours", {"1 1 257 1"}},
      {"no characters per pixel", {"1 1 1 0"}},
      {"three characters per pixel", {"1 1 1 3"}},
      {"colour line missing", {"1 1 1 1", nullptr}},
      {"colour line with only its character", {"1 1 1 1", "a", "a"}},
      {"colour line without the blank after its character", {"1 1 1 1", "ac #FFFFFF", "a"}},
      {"colour line without a key", {"1 1 1 1", "a #FFFFFF", "a"}},
      {"colour line with an unknown key", {"1 1 1 1", "a q #FFFFFF", "a"}},
      {"colour line without the c key", {"1 1 1 1", "a m white", "a"}},
      {"colour key without a value", {"1 1 1 1", "a c", "a"}},
      {"colour key followed by another key", {"1 1 1 1", "a c m white", "a"}},
      {"the c key twice", {"1 1 1 1", "a c #000000 c #FFFFFF", "a"}},
      {"a colour name outside the palette", {"1 1 1 1", "a c orange", "a"}},
      {"a grey whose common meaning is not the palette's", {"1 1 1 1", "a c gray", "a"}},
      {"a colour of two words", {"1 1 1 1", "a c light grey", "a"}},
      {"five hex digits", {"1 1 1 1", "a c #FFFFF", "a"}},
      {"seven hex digits", {"1 1 1 1", "a c #FFFFFFF", "a"}},
      {"twelve hex digits", {"1 1 1 1", "a c #FFFFFFFFFFFF", "a"}},
      {"a non-hex digit", {"1 1 1 1", "a c #FFFFFG", "a"}},
      {"the same character for two colours", {"1 1 2 1", "a c #000000", "a c #FFFFFF", "a"}},
      {"two-character keys repeated", {"1 1 2 2", "ab c #000000", "ab c None", "ab"}},
      {"a pixel row read as the missing colour line", {"1 1 2 1", "a c #000000", "a"}},
      {"pixel row missing", {"2 2 1 1", "a c None", "aa", nullptr}},
      {"pixel row short", {"2 2 1 1", "a c None", "aa", "a"}},
      {"pixel row long", {"2 2 1 1", "a c None", "aaa", "aa"}},
      {"pixel row empty", {"2 1 1 1", "a c None", ""}},
      {"pixel character without a colour", {"2 1 1 1", "a c None", "ab"}},
      {"half a pixel at the end of a two-character row", {"2 1 1 2", "aa c None", "aaa"}},
      {"two-character pixel without a colour", {"2 1 1 2", "aa c None", "aaab"}},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.reason);
    GuardedXpm xpm(c.xpm);
    // Starts from a filled image because an empty one would satisfy ExpectEmpty even if the reader
    // never touched its output.
    IconImage image = Filled();
    EXPECT_FALSE(ParseXpm(xpm.get(), image));
    ExpectEmpty(image);
  }
}

// Here the array pointer itself is null, unlike the case above where a valid array has a null
// first entry; the output must be cleared on this early exit too.
TEST(ParseXpm, RejectsNoArray) {
  IconImage image = Filled();
  EXPECT_FALSE(ParseXpm(nullptr, image));
  ExpectEmpty(image);
}

}  // namespace
