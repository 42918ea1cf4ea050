// The settings file as the program uses it: real files in a fresh settings folder, read and
// written through the settings functions only.
#include "settings/settings.h"

#include <cstring>

#include "settings/number.h"
#include "win/profile/temp_config_home.h"

namespace {

using namespace std::string_literals;

// Values no read could give, so a test sees every field that a load sets.
void Scribble() {
  // Each SHORT becomes 0x5A5A, 23130, which no test here expects, so a field that a load skips
  // fails its check.
  std::memset(&BlockSettings, 0x5A, sizeof BlockSettings);
  // RGB leaves the highest byte zero, so 0xDE there cannot match an expected colour.
  for (COLORREF& color : CustomColors) color = 0xDEADBEEF;
}

std::string SettingsPath(const TempConfigHome& home) { return home.PathOf(SettingsFile); }

TEST(Settings, NoFileGivesTheDefaults) {
  TempConfigHome home;
  // Without this the zeros below could be what the globals held from program start.
  Scribble();
  LoadBlockSettings();
  EXPECT_EQ(BlockSettings.BeepOnBlock, 0);
  EXPECT_EQ(BlockSettings.BeepOnWall, 0);
  EXPECT_EQ(BlockSettings.BeepOnCursor, 0);
  EXPECT_EQ(BlockSettings.StartPosition, 0);
  EXPECT_EQ(BlockSettings.BallColor, RGB(128, 128, 128));
  EXPECT_EQ(BlockSettings.AtAllClear, 0);
  EXPECT_EQ(BlockSettings.TopSpace, 1);
  EXPECT_EQ(BlockSettings.BlockLines, 10);
  EXPECT_EQ(BlockSettings.BlockColor, RGB(192, 192, 192));

  LoadCustomColors();
  for (int i = 0; i < CustomColorCount; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(CustomColors[i], RGB(255, 255, 255));
  }

  char word[PatternWordSize];
  ReadPatternSetting(word, sizeof word);
  EXPECT_STREQ(word, "-1");
  EXPECT_EQ(ParseNumberWord(word), -1);
  EXPECT_FALSE(FileExists(home.Folder())) << "reading makes nothing";
}

struct NumberKeyCase {
  const char* why;
  const char* line;
  // A pointer to member lets one table check different SHORT fields; the loop reads it with .* on
  // the global BlockSettings.
  SHORT BlockSettingsData::*field;
  SHORT expected;
};

// BlockLines is raised to at least 1 after the cut to 16 bits: 65535 becomes -1 and then 1. The
// other numbers keep what the cut leaves, so 40000 gives 40000 - 65536 = -25536. An empty value
// counts as missing and gives the default 10, while letters convert to 0 and give 1.
TEST(Settings, BlockNumbersReadAsSignedSixteenBits) {
  const NumberKeyCase cases[] = {
      {"BlockLines 0 reads as 1", "BlockLines=0", &BlockSettingsData::BlockLines, 1},
      {"BlockLines -3 reads as 1", "BlockLines=-3", &BlockSettingsData::BlockLines, 1},
      {"BlockLines 1 stays", "BlockLines=1", &BlockSettingsData::BlockLines, 1},
      {"BlockLines 25 stays", "BlockLines=25", &BlockSettingsData::BlockLines, 25},
      {"BlockLines of letters reads 0, so 1", "BlockLines=many", &BlockSettingsData::BlockLines, 1},
      {"BlockLines 65535 is -1, so 1", "BlockLines=65535", &BlockSettingsData::BlockLines, 1},
      {"BlockLines empty is the default", "BlockLines=", &BlockSettingsData::BlockLines, 10},
      {"a negative beep switch stays", "BeepOnBlock=-1", &BlockSettingsData::BeepOnBlock, -1},
      {"a start position past 16 bits", "StartPosition=40000", &BlockSettingsData::StartPosition,
       -25536},
      {"an unknown all-clear value is not limited", "AtAllClear=7", &BlockSettingsData::AtAllClear,
       7},
      {"TopSpace 0 turns the gap off", "topspace = 0", &BlockSettingsData::TopSpace, 0},
  };
  for (const NumberKeyCase& c : cases) {
    SCOPED_TRACE(c.why);
    TempConfigHome home;
    WriteBytes(SettingsPath(home), "[Block]\r\n"s + c.line + "\r\n");
    Scribble();
    LoadBlockSettings();
    EXPECT_EQ(BlockSettings.*c.field, c.expected);
  }
}

// The channels are cut to 8 bits: 300 - 256 is 44, and -1 is 255. A missing third number reads as
// 0. The save writes the kept values, three digits to a channel, and not the text that was read.
TEST(Settings, BallColorKeepsLowBitsAndWritesBackZeroFilled) {
  TempConfigHome home;
  WriteBytes(SettingsPath(home), "[Block]\nBallColor=300 -1 7\nBlockColor=1 2\n");
  Scribble();
  LoadBlockSettings();
  EXPECT_EQ(BlockSettings.BallColor, RGB(44, 255, 7));
  EXPECT_EQ(BlockSettings.BlockColor, RGB(1, 2, 0));
  SaveBlockSettings();
  const std::string saved = ReadBytes(SettingsPath(home));
  // The two keys already in the file keep their places and the other seven come after them, so
  // just the start is compared.
  EXPECT_TRUE(saved.starts_with("[Block]\nBallColor=044 255 007\nBlockColor=001 002 000\n"))
      << saved;
}

TEST(Settings, SaveBlockSettingsWritesNineKeysInOrder) {
  TempConfigHome home;
  // The values follow the order of the fields in BlockSettingsData. Reordering its fields would
  // shift them, without an error wherever the types still convert.
  BlockSettings = {1, 0, 1, 2, RGB(44, 255, 7), 2, 0, 7, RGB(192, 192, 192)};
  SaveBlockSettings();
  EXPECT_EQ(ReadBytes(SettingsPath(home)),
            "[Block]\n"
            "BeepOnBlock=1\n"
            "BeepOnWall=0\n"
            "BeepOnCursor=1\n"
            "StartPosition=2\n"
            "BallColor=044 255 007\n"
            "AtAllClear=2\n"
            "TopSpace=0\n"
            "BlockLines=7\n"
            "BlockColor=192 192 192\n");

  // The copy must be taken before Scribble, which overwrites the global that the save used.
  const BlockSettingsData saved = BlockSettings;
  Scribble();
  LoadBlockSettings();
  EXPECT_TRUE(BlockSettings == saved) << "reads back as saved";
}

// The save changes the value in place: the comment line, the other section and the CRLF line ends
// stay. The remaining eight keys come after the compared start.
TEST(Settings, SavingBlockSettingsLeavesTheRestOfTheFile) {
  TempConfigHome home;
  const std::string fennimo = "; mine\r\n[Fennimo]\r\nPattern=3\r\n";
  WriteBytes(SettingsPath(home), fennimo + "[Block]\r\nBlockLines=4\r\n");
  LoadBlockSettings();
  BlockSettings.BlockLines = 6;
  SaveBlockSettings();
  const std::string saved = ReadBytes(SettingsPath(home));
  EXPECT_TRUE(saved.starts_with(fennimo + "[Block]\r\nBlockLines=6\r\n")) << saved;
}

TEST(Settings, CustomColorsUseTwoDigitKeys) {
  TempConfigHome home;
  // The one-digit key comes first, so a reader that took it for slot 7 would give 9 9 9 there.
  WriteBytes(SettingsPath(home), "[Fennimo]\nCustomColor7=9 9 9\nCustomColor07=1 2 3\n");
  Scribble();
  LoadCustomColors();
  for (int i = 0; i < CustomColorCount; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(CustomColors[i], i == 7 ? RGB(1, 2, 3) : RGB(255, 255, 255));
  }
}

TEST(Settings, SaveCustomColorsWritesSixteenKeysInOrder) {
  TempConfigHome home;
  // From 1 on the three channels differ, so swapped channels or keys show in the text: 15 gives
  // 015 030 240.
  for (int i = 0; i < CustomColorCount; i++) CustomColors[i] = RGB(i, 2 * i, 255 - i);
  CustomColors[7] = RGB(44, 255, 7) | 0xFF000000u;  // the highest byte is not saved
  SaveCustomColors();
  EXPECT_EQ(ReadBytes(SettingsPath(home)),
            "[Fennimo]\n"
            "CustomColor00=000 000 255\n"
            "CustomColor01=001 002 254\n"
            "CustomColor02=002 004 253\n"
            "CustomColor03=003 006 252\n"
            "CustomColor04=004 008 251\n"
            "CustomColor05=005 010 250\n"
            "CustomColor06=006 012 249\n"
            "CustomColor07=044 255 007\n"
            "CustomColor08=008 016 247\n"
            "CustomColor09=009 018 246\n"
            "CustomColor10=010 020 245\n"
            "CustomColor11=011 022 244\n"
            "CustomColor12=012 024 243\n"
            "CustomColor13=013 026 242\n"
            "CustomColor14=014 028 241\n"
            "CustomColor15=015 030 240\n");
}

struct PatternCase {
  const char* why;
  const char* value;
  std::string word;
  SHORT number;
};

// The text is cut before it is converted, so the last case gives -32491, the low 16 bits of the
// first 29 digits and not of all 33. Letters after the digits stay in the word; ParseNumberWord
// stops at them.
TEST(Settings, PatternTextConvertsLikeTheCommandWord) {
  const PatternCase cases[] = {
      {"a saved pattern", "4", "4", 4},
      {"a 3 followed by letters", "3abc", "3abc", 3},
      {"letters only", "abc", "abc", 0},
      {"no pattern", "0", "0", 0},
      {"blanks around the value are dropped", "  2 ", "2", 2},
      {"cut after 29 characters", "123456789012345678901234567890123",
       "12345678901234567890123456789", -32491},
  };
  for (const PatternCase& c : cases) {
    SCOPED_TRACE(c.why);
    TempConfigHome home;
    WriteBytes(SettingsPath(home), "[Fennimo]\nPattern="s + c.value + "\n");
    char word[PatternWordSize];
    ReadPatternSetting(word, sizeof word);
    EXPECT_EQ(std::string(word), c.word);
    EXPECT_EQ(ParseNumberWord(word), c.number);
  }
}

TEST(Settings, WritePatternSettingWritesDecimal) {
  // One home for all four numbers: the exact comparison fails if a write adds a second Pattern
  // line instead of replacing the first.
  TempConfigHome home;
  for (SHORT number : {4, -1, 0, -32768}) {
    SCOPED_TRACE(number);
    WritePatternSetting(number);
    EXPECT_EQ(ReadBytes(SettingsPath(home)), "[Fennimo]\nPattern=" + std::to_string(number) + "\n");
    char word[PatternWordSize];
    ReadPatternSetting(word, sizeof word);
    EXPECT_EQ(ParseNumberWord(word), number);
  }
}

// A save that fails says so once, with the file and the reason, however many keys it has;
// without a settings folder it says which variable is missing.
TEST(Settings, AFailedSaveSaysSoInOneLine) {
  TempConfigHome home;
  std::filesystem::create_directories(SettingsPath(home));  // a folder where the file goes
  // The C library's name of the running program without its folder, so the expected lines follow
  // the name of the test binary.
  const std::string program = program_invocation_short_name;
  const struct {
    const char* why;
    void (*save)();
    std::string said;
  } cases[] = {
      {"the custom colours", SaveCustomColors,
       program + ": cannot write " + SettingsPath(home) + ": it is a folder, not a regular file\n"},
      {"the block settings", SaveBlockSettings,
       program + ": cannot write " + SettingsPath(home) + ": it is a folder, not a regular file\n"},
      {"the whole shut-down",
       [] {
         // The batch joins the saves up to EndSettingsBatch. Seventeen keys, Pattern and sixteen
         // colours, must give one line and not one for each save.
         BeginSettingsBatch();
         WritePatternSetting(3);
         SaveCustomColors();
         EndSettingsBatch();
       },
       program + ": cannot write " + SettingsPath(home) + ": it is a folder, not a regular file\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    testing::internal::CaptureStderr();
    c.save();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
  }
  // HOME is the fallback, so removing XDG_CONFIG_HOME alone is not enough. The two guards are
  // destroyed before home, in reverse order of declaration.
  ScopedVariable xdg("XDG_CONFIG_HOME", std::nullopt);
  ScopedVariable noHome("HOME", std::nullopt);
  testing::internal::CaptureStderr();
  SaveCustomColors();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            program + ": cannot write fenmaw.ini: no settings folder: HOME is not set and "
                      "XDG_CONFIG_HOME names no absolute folder\n");
}

}  // namespace
