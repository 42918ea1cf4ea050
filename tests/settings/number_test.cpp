// The number conversion of the command word, the Pattern setting and the rows field.
#include "settings/number.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct NumberCase {
  const char* why;
  const char* text;
  SHORT expected;
};

TEST(ParseNumberWord, ReadsLeadingDigitsInSixteenBits) {
  // Forty digits overflow any built-in integer, so the expected 2770, the low 16 bits, shows that
  // the conversion wraps and does not clamp.
  const std::string forty = "1234567890123456789012345678901234567890";
  const std::string minusForty = "-" + forty;
  // This is 10^1000 - 1. 65536 is 2^16 and divides 10^1000, so the low 16 bits are all ones, which
  // reads as -1.
  const std::string thousand(1000, '9');
  // A value past 16 bits loses multiples of 65536: 70000 - 65536 is 4464, and 32768 - 65536 is
  // -32768.
  const NumberCase cases[] = {
      {"a blank before the digits", " 4", 4},
      {"white space of any kind before them", "\t\n\v\f\r 9", 9},
      {"a plus sign", "+12", 12},
      {"a minus sign", "-1", -1},
      {"digits stop at the first other character", "3abc", 3},
      {"a blank ends the digits", "1 2", 1},
      {"leading zeros stay decimal", "010", 10},
      {"letters only", "abc", 0},
      {"nothing", "", 0},
      {"a sign alone", "+", 0},
      {"a sign and a blank", "- 5", 0},
      {"two signs", "+-3", 0},
      {"past 16 bits the low bits stay", "70000", 4464},
      {"65537 is 1", "65537", 1},
      {"65535 is -1", "65535", -1},
      {"32768 is the lowest", "32768", -32768},
      {"-32769 wraps to the highest", "-32769", 32767},
      {"forty digits", forty.c_str(), 2770},
      {"forty digits negated", minusForty.c_str(), -2770},
      {"a thousand nines: a multiple of 65536, less one", thousand.c_str(), -1},
      {"no text at all", nullptr, 0},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(ParseNumberWord(c.text), c.expected);
  }
}

TEST(ScanNumber, TellsWhereTheNumberEnds) {
  const char text[] = "  -12x";
  DWORD value = 0;
  // Two blanks, the sign and two digits make five characters, so the scan must stop at index 5,
  // the x.
  EXPECT_EQ(ScanNumber(text, &value), text + 5);
  EXPECT_EQ(value, static_cast<DWORD>(-12));
  // Neither 0 nor the -12 of the first scan, so a write by the failed scan would show.
  value = 77;
  EXPECT_EQ(ScanNumber("  x", &value), nullptr);
  EXPECT_EQ(value, 77u) << "a failed scan leaves the value alone";
}

}  // namespace
