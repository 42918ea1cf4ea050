// Faults the settings fuzz target found, kept as cases: a file whose last line ends in a CR
// without its LF. A write after such a line once ran its own line into it, so the written key
// was lost and the key before it read the new line as part of its value.
#include <gtest/gtest.h>

#include <string>

#include "../../fuzz/properties.h"

namespace {

struct Key {
  const char* section;
  const char* key;
};

std::string Read(const Key& k) {
  char buffer[128];
  GetPrivateProfileString(k.section, k.key, fuzz::kMissing, buffer, sizeof buffer, SettingsFile);
  return buffer;
}

struct LastLineCase {
  const char* why;
  const char* file;
  Key written;
  const char* value;
  Key neighbour;  // a key that was in the file and must keep its value
  const char* neighbourValue;
};

TEST(LastLineEndsInCr, AWriteAfterItKeepsBothLines) {
  const LastLineCase cases[] = {
      {"a new key in the section of the last line", "[Block]\nBallColor=064 000 9\r",
       {"Block", "BlockColor"}, "0", {"Block", "BallColor"}, "064 000 9"},
      {"a new key after a CRLF file's last line", "[Fennimo]\r\nPatten=4\r",
       {"Fennimo", "Pattern"}, "51", {"Fennimo", "Patten"}, "4"},
      {"a new section after the last line", "[A]\nk=1\r", {"B", "j"}, "2", {"A", "k"}, "1"},
      {"the last line's own key rewritten", "[A]\nk=1\r", {"A", "k"}, "22", {"A", "k"}, "22"},
  };
  const fuzz::ScratchSettings scratch;
  for (const LastLineCase& c : cases) {
    SCOPED_TRACE(c.why);
    scratch.Write(c.file);
    ASSERT_TRUE(WritePrivateProfileString(c.written.section, c.written.key, c.value, SettingsFile));
    EXPECT_EQ(Read(c.written), c.value);
    EXPECT_EQ(Read(c.neighbour), c.neighbourValue);
  }
}

}  // namespace
