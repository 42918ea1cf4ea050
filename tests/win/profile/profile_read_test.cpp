// Reading profile files: which line a section and key name, what a value reads as, and that
// files of any bytes read without harm.
#include <cstring>

#include "win/profile/profile.h"
#include "win/profile/temp_config_home.h"

namespace {

using namespace std::string_literals;

// Writes files of chosen bytes into a fresh settings folder and reads them back through
// GetPrivateProfileString and GetPrivateProfileInt. The tables cover which line answers for a
// section and key, how a value is cut to the caller's buffer, and how text becomes a 16-bit
// number. Each row makes its own file, except in the cutting test, where the rows share one. The
// remaining tests cover defaults, files that are missing or are folders, and very long lines.
constexpr const char* kFile = "test.ini";

// The value as GetPrivateProfileString gives it, checking the length it reports.
std::string ReadString(const char* section, const char* key, const char* def = "(default)") {
  char buffer[256];
  const int length = GetPrivateProfileString(section, key, def, buffer, sizeof buffer, kFile);
  // The reported length leaves out the terminating NUL, so it must agree with strlen; a value
  // holding "ab" reports 2.
  EXPECT_EQ(length, static_cast<int>(std::strlen(buffer)));
  return buffer;
}

struct ReadCase {
  const char* why;
  // A std::string, so that rows written with the s suffix keep the NULs inside them; a plain C
  // string would end the file at the first one.
  std::string file;
  const char* section;
  const char* key;
  std::string expected;
};

TEST(ProfileRead, FindsSectionsKeysAndValues) {
  const ReadCase cases[] = {
      {"names ignore ASCII case", "[Block]\nBallColor=1 2 3\n", "bLOCK", "ballCOLOR", "1 2 3"},
      {"blanks around names and values do not count", " [ Block ] \n \t BallColor \t=  1 2 3 \t\n",
       "Block", "BallColor", "1 2 3"},
      {"blanks around the caller's names do not count either", "[Block]\nk=v\n", " Block ", "\tk ",
       "v"},
      {"the first of two keys wins", "[A]\nk=first\nk=second\n", "A", "k", "first"},
      {"the first of two sections wins", "[A]\nk=first\n[B]\nk=b\n[a]\nk=second\n", "A", "k",
       "first"},
      {"a later section of the same name is never read", "[A]\nx=1\n[A]\nk=second\n", "A", "k",
       "(default)"},
      {"CRLF ends are not part of the value", "[A]\r\nk=v\r\nj=w\r\n", "A", "k", "v"},
      {"CRLF ends are not part of the last value", "[A]\r\nk=v\r\nj=w\r\n", "A", "j", "w"},
      {"a BOM before the first section", "\xEF\xBB\xBF[A]\nk=v\n", "A", "k", "v"},
      {"a last line without an ending", "[A]\nk=v", "A", "k", "v"},
      {"a last line ending in a lone CR", "[A]\r\nk=v\r", "A", "k", "v"},
      {"a key before the first section belongs to none", "k=v\n[A]\nj=w\n", "A", "k", "(default)"},
      {"a comment is no key", "[A]\n;k=v\n  ; k=v\n", "A", "k", "(default)"},
      {"a line without '=' is no key", "[A]\nk\n", "A", "k", "(default)"},
      {"a missing section", "[A]\nk=v\n", "B", "k", "(default)"},
      {"a missing key", "[A]\nk=v\n", "A", "j", "(default)"},
      {"the key of a section ends at the next section", "[A]\n[B]\nk=v\n", "A", "k", "(default)"},
      {"an empty value is empty, not the default", "[A]\nk=\n", "A", "k", ""},
      {"a value keeps its own '='", "[A]\nk=a=b\n", "A", "k", "a=b"},
      {"enclosing double quotes are dropped", "[A]\nk= \"a b\" \n", "A", "k", "a b"},
      {"enclosing single quotes are dropped", "[A]\nk='a'\n", "A", "k", "a"},
      {"quotes that do not match stay", "[A]\nk=\"a'\n", "A", "k", "\"a'"},
      {"a section name ends at ']'", "[A] trailing\nk=v\n", "A", "k", "v"},
      {"a '[' line without ']' still starts a section", "[A\nk=v\n", "A", "k", "v"},
      {"a NUL ends the value", "[A]\nk=ab\0cd\n"s, "A", "k", "ab"},
      {"NULs and invalid UTF-8 elsewhere do no harm",
       "\0\0\xff\xfe junk\n[A]\n\xc3\x28=1\nk=\xff\xfev\n[\0]\n"s, "A", "k", "\xff\xfev"},
      {"a null section reads the default", "[A]\nk=v\n", nullptr, "k", "(default)"},
      {"a null key reads the default", "[A]\nk=v\n", "A", nullptr, "(default)"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.why);
    // A new folder for each row, so no row can read the file of the one before.
    TempConfigHome home;
    WriteBytes(home.PathOf(kFile), c.file);
    EXPECT_EQ(ReadString(c.section, c.key), c.expected);
  }
}

TEST(ProfileRead, MissingFileGivesDefaultsAndMakesNothing) {
  TempConfigHome home;
  EXPECT_EQ(ReadString("A", "k", "fallback"), "fallback");
  EXPECT_EQ(GetPrivateProfileInt("A", "k", 42, kFile), 42u);
  // A read must leave no trace: not even the settings folder is made, let alone a file in it.
  EXPECT_FALSE(FileExists(home.Folder()));
}

TEST(ProfileRead, FileThatIsAFolderGivesDefaults) {
  TempConfigHome home;
  // The last part of the path becomes a folder too. Linux lets a folder be opened for reading and
  // fails only the read itself, so a successful open does not prove there is a file to parse.
  std::filesystem::create_directories(home.PathOf(kFile));
  EXPECT_EQ(ReadString("A", "k", "fallback"), "fallback");
  EXPECT_EQ(GetPrivateProfileInt("A", "k", 42, kFile), 42u);
}

TEST(ProfileRead, DefaultsLoseTrailingBlanksAndNullReadsEmpty) {
  TempConfigHome home;
  // Only the end of the default is trimmed: " x \t " comes back as " x", its leading blank kept.
  EXPECT_EQ(ReadString("A", "k", " x \t "), " x");
  EXPECT_EQ(ReadString("A", "k", nullptr), "");
}

struct CutCase {
  const char* why;
  int size;
  std::string expected;  // what the buffer holds; nothing is checked to be there for size <= 0
};

// The buffer is cut to size - 1 characters and nothing past size is ever written.
TEST(ProfileRead, ValueIsCutToTheBuffer) {
  TempConfigHome home;
  WriteBytes(home.PathOf(kFile), "[A]\nk=abcdefghij\n");
  // The size counts the NUL: 11 holds all ten letters, 10 holds nine of them, and 1 holds the NUL
  // alone.
  const CutCase cases[] = {
      {"room to spare", 30, "abcdefghij"}, {"exactly the value and its NUL", 11, "abcdefghij"},
      {"one short", 10, "abcdefghi"},      {"room for one character", 2, "a"},
      {"room for the NUL only", 1, ""},    {"no room", 0, ""},
      {"a negative size", -1, ""},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.why);
    // The default given below is the same text as the stored value, so both ways of filling the
    // buffer must cut alike.
    for (const char* key : {"k", "missing"}) {
      SCOPED_TRACE(key);
      char buffer[40];
      // The filler marks each byte as untouched; the last check of the loop looks for it past the
      // given size.
      std::memset(buffer, '#', sizeof buffer);
      const int length = GetPrivateProfileString("A", key, "abcdefghij", buffer, c.size, kFile);
      // The length is that of the cut text, not of the whole value: a size of 10 gives 9.
      EXPECT_EQ(length, static_cast<int>(c.expected.size()));
      // A negative size counts as 0, so the check below starts inside the buffer and covers all 40
      // bytes of it.
      const int written = c.size > 0 ? c.size : 0;
      // With no room not even a NUL is written. The buffer is then 40 '#' without an end, and
      // reading it as a C string would run past it.
      if (c.size > 0) {
        EXPECT_EQ(std::string(buffer), c.expected);
      }
      EXPECT_EQ(std::string(buffer + written, sizeof buffer - written),
                std::string(sizeof buffer - written, '#'));
    }
  }
}

struct IntCase {
  const char* why;
  const char* value;
  int expected;  // the result read as the program reads it: an int of its 16-bit value
};

TEST(ProfileRead, IntReadsLeadingDecimalDigitsInSixteenBits) {
  // The low sixteen bits are read as a signed number: 70000 - 65536 is 4464, 32768 becomes -32768,
  // and -32769 + 65536 is 32767.
  const IntCase cases[] = {
      {"a plain number", "5", 5},
      {"blanks before it", "  7", 7},
      {"a plus sign", "+5", 5},
      {"a minus sign", "-3", -3},
      {"digits stop at the first other character", "12abc", 12},
      {"hexadecimal is not read", "0x10", 0},
      {"leading zeros stay decimal", "010", 10},
      {"no digits give 0", "abc", 0},
      {"a sign without digits gives 0", "- 5", 0},
      {"an empty value gives the default", "", 42},
      {"quotes are dropped first", "'7'", 7},
      {"past 16 bits the low bits stay", "70000", 4464},
      {"65537 is 1", "65537", 1},
      {"65535 is -1", "65535", -1},
      {"32768 is the lowest", "32768", -32768},
      {"-32769 wraps to the highest", "-32769", 32767},
      {"forty digits", "1234567890123456789012345678901234567890", 2770},
      {"forty digits negated", "-1234567890123456789012345678901234567890", -2770},
  };
  for (const IntCase& c : cases) {
    SCOPED_TRACE(c.why);
    TempConfigHome home;
    WriteBytes(home.PathOf(kFile), "[A]\nk="s + c.value + "\n");
    // The call returns an unsigned value, so a negative expectation is converted the same way
    // before comparing. The default 42 tells an empty value, which gives 42, from one without
    // digits, which gives 0.
    EXPECT_EQ(GetPrivateProfileInt("A", "k", 42, kFile), static_cast<UINT>(c.expected));
  }
}

TEST(ProfileRead, IntOfMissingKeyIsTheDefault) {
  TempConfigHome home;
  WriteBytes(home.PathOf(kFile), "[A]\nk=5\n");
  EXPECT_EQ(GetPrivateProfileInt("A", "missing", -7, kFile), static_cast<UINT>(-7));
  EXPECT_EQ(GetPrivateProfileInt("B", "k", 9, kFile), 9u);
}

// Megabyte lines are data like any other: keys after them are found and values are cut.
TEST(ProfileRead, FourMebibyteLines) {
  constexpr std::size_t kMiB4 = 4u << 20;
  TempConfigHome home;
  // The first long line has no '=' and so is no key. The others are keys whose values are far
  // longer than a buffer or a number needs.
  WriteBytes(home.PathOf(kFile),
             "[A]\n" + std::string(kMiB4, 'x') + "\nlong=" + std::string(kMiB4, 'y') + "\nzeros=" +
                 std::string(kMiB4, '0') + "5\nnines=" + std::string(kMiB4, '9') + "\nafter=2\n");
  // This key stands last, so it is found only if each of the long lines before it is passed over
  // whole.
  EXPECT_EQ(ReadString("A", "after"), "2");
  char buffer[30];
  EXPECT_EQ(GetPrivateProfileString("A", "long", "", buffer, sizeof buffer, kFile), 29);
  EXPECT_EQ(std::string(buffer), std::string(29, 'y'));
  // Four million zeros come before the 5, so a reader that stopped after a fixed number of digits
  // would give 0.
  EXPECT_EQ(GetPrivateProfileInt("A", "zeros", 42, kFile), 5u);
  // Ten to the power of sixteen or more is a multiple of 65536, so a run of nines is -1.
  EXPECT_EQ(GetPrivateProfileInt("A", "nines", 42, kFile), static_cast<UINT>(-1));
}

}  // namespace
