// ColorText: three numbers read as "%d %d %d" reads them, written as three groups of three.
#include "settings/colortext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct ReadCase {
  const char* why;
  const char* text;
  COLORREF expected;
};

TEST(ReadColorText, ScansUpToThreeNumbers) {
  // Only the last eight decimal digits decide the low 8 bits, as 10^8 is a multiple of 256.
  // 34567890 leaves 210; 76543210 leaves 234, which negated is 256 - 234 = 22.
  const std::string forty =
      "1234567890123456789012345678901234567890 "
      "-9876543210987654321098765432109876543210 1";
  // Numbers wrap to a byte and are not clamped: 300 becomes 300 - 256 = 44 and -1 becomes 255.
  // Channels the scan does not reach are 0.
  const ReadCase cases[] = {
      {"as written", "001 002 003", RGB(1, 2, 3)},
      {"leading zeros stay decimal", "064 010 255", RGB(64, 10, 255)},
      {"low 8 bits of each", "300 -1 7", RGB(44, 255, 7)},
      {"256 is 0", "256 512 -256", RGB(0, 0, 0)},
      {"any white space between", "  +5\t6\n7", RGB(5, 6, 7)},
      {"no white space needed before a sign", "1-2+3", RGB(1, 254, 3)},
      {"more than three numbers", "1 2 3 4", RGB(1, 2, 3)},
      {"two numbers: blue is 0", "1 2", RGB(1, 2, 0)},
      {"one number: green and blue are 0", "9", RGB(9, 0, 0)},
      {"the scan stops at a comma", "1,2,3", RGB(1, 0, 0)},
      {"the scan stops at letters", "1 x 3", RGB(1, 0, 0)},
      {"a sign without digits stops it", "1 - 3", RGB(1, 0, 0)},
      {"letters only", "abc", RGB(0, 0, 0)},
      {"nothing", "", RGB(0, 0, 0)},
      {"forty-digit numbers keep their low bits", forty.c_str(), RGB(210, 22, 1)},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(ReadColorText(c.text), c.expected);
  }
}

struct WriteCase {
  const char* why;
  COLORREF color;
  // The size counts the terminating NUL, so 4 leaves room for "001" alone.
  int size;
  const char* expected;
};

TEST(WriteColorText, WritesThreeGroupsOfThreeDigits) {
  const WriteCase cases[] = {
      {"zero-filled", RGB(1, 2, 3), ColorTextSize, "001 002 003"},
      {"red is the lowest byte", RGB(44, 255, 7), ColorTextSize, "044 255 007"},
      {"the highest byte is not written", 0xFF808080u, ColorTextSize, "128 128 128"},
      {"cut to the buffer", RGB(1, 2, 3), 4, "001"},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.why);
    // Four bytes more than the largest size passed, filled with '#', so that a write past the
    // given size shows in the last check.
    char buffer[ColorTextSize + 4];
    std::memset(buffer, '#', sizeof buffer);
    WriteColorText(c.color, buffer, c.size);
    EXPECT_STREQ(buffer, c.expected);
    EXPECT_EQ(std::string(buffer + c.size, sizeof buffer - c.size),
              std::string(sizeof buffer - c.size, '#'));
  }
}

TEST(WriteColorText, NoRoomWritesNothing) {
  char buffer[4] = {'#', '#', '#', '#'};
  WriteColorText(RGB(1, 2, 3), buffer, 0);
  // Compared by length, since with size 0 not even a NUL may be written and the buffer is no C
  // string.
  EXPECT_EQ(std::string(buffer, 4), "####");
}

TEST(ColorText, WrittenTextReadsBack) {
  // RGB leaves the highest byte 0. The text does not carry that byte, so only such colours can
  // read back equal.
  for (COLORREF color : {RGB(0, 0, 0), RGB(255, 255, 255), RGB(1, 128, 254)}) {
    SCOPED_TRACE(color);
    char buffer[ColorTextSize];
    WriteColorText(color, buffer, sizeof buffer);
    EXPECT_EQ(ReadColorText(buffer), color);
  }
}

}  // namespace
