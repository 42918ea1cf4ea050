// The settings kept in the settings file: BlockSettings and CustomColors. Each operation reads
// or writes its keys in a fixed order and keeps nothing from the file besides these values.

#include "settings/settings.h"

#include <cstdio>

#include "settings/colortext.h"
#include "settings/number.h"

// Values move between the settings file and two globals, BlockSettings and CustomColors, through
// small helpers that convert one number or one colour to and from text. The Block section is
// driven by a table of keys, so loading and saving walk the same list and cannot disagree on names
// or order. Every Load and Save wraps its keys in a batch. The pattern setting bypasses the
// globals and goes directly to or from the caller.
BlockSettingsData BlockSettings;
COLORREF CustomColors[CustomColorCount];

static const char FennimoSection[] = "Fennimo";
static const char PatternKey[] = "Pattern";
static const char PatternDefault[] = "-1";
static const char CustomColorKeyFormat[] = "CustomColor%02d";
static const char CustomColorDefault[] = "255 255 255";
// The longest key, with an int of 11 characters, takes 22 characters and the NUL.
static const int CustomColorKeySize = 24;  // room for any int after the name
static const char BlockSection[] = "Block";

// A colour value is read as at most 29 characters.
static const int ColorValueSize = 30;

// One key of the Block section: a number field or a colour field of BlockSettings.
struct BlockKey {
  const char* Name;
  // Exactly one of Number and Color is set in a row; Load and Save test Number and take Color when
  // it is null. A new setting needs its field in BlockSettingsData and a row here.
  SHORT BlockSettingsData::*Number;
  int NumberDefault;
  COLORREF BlockSettingsData::*Color;
  const char* ColorDefault;
};

// In the order the keys are read and written.
static const BlockKey BlockKeys[] = {
    {"BeepOnBlock", &BlockSettingsData::BeepOnBlock, 0, nullptr, nullptr},
    {"BeepOnWall", &BlockSettingsData::BeepOnWall, 0, nullptr, nullptr},
    {"BeepOnCursor", &BlockSettingsData::BeepOnCursor, 0, nullptr, nullptr},
    {"StartPosition", &BlockSettingsData::StartPosition, 0, nullptr, nullptr},
    {"BallColor", nullptr, 0, &BlockSettingsData::BallColor, "128 128 128"},
    {"AtAllClear", &BlockSettingsData::AtAllClear, 0, nullptr, nullptr},
    {"TopSpace", &BlockSettingsData::TopSpace, 1, nullptr, nullptr},
    {"BlockLines", &BlockSettingsData::BlockLines, 10, nullptr, nullptr},
    {"BlockColor", nullptr, 0, &BlockSettingsData::BlockColor, "192 192 192"},
};

static SHORT ReadNumberSetting(const char* section, const char* key, int def) {
  return ToShort(GetPrivateProfileInt(section, key, def, SettingsFile));
}

static void WriteNumberSetting(const char* section, const char* key, SHORT number) {
  // The longest SHORT, "-32768", needs 7 bytes with its NUL.
  char text[8];
  std::snprintf(text, sizeof text, "%d", number);
  WritePrivateProfileString(section, key, text, SettingsFile);
}

// The default is text and takes the same path as a stored value, so "128 128 128" is parsed just
// as if it stood in the file.
static COLORREF ReadColorSetting(const char* section, const char* key, const char* def) {
  char text[ColorValueSize];
  GetPrivateProfileString(section, key, def, text, ColorValueSize, SettingsFile);
  return ReadColorText(text);
}

// Components are padded to three digits: RGB(128, 5, 0) is written as "128 005 000", which fills
// the 12-byte buffer exactly.
static void WriteColorSetting(const char* section, const char* key, COLORREF color) {
  char text[ColorTextSize];
  WriteColorText(color, text, ColorTextSize);
  WritePrivateProfileString(section, key, text, SettingsFile);
}

// Index 3 gives "CustomColor03". Load and Save both build their keys here, so a change of format
// would leave colours already saved unread.
static void MakeCustomColorKey(int index, char* key, int size) {
  std::snprintf(key, static_cast<size_t>(size), CustomColorKeyFormat, index);
}

void ResetSettings() {
  BlockSettings = BlockSettingsData{};
  for (COLORREF& color : CustomColors) color = 0;
}

// Each call needs its matching EndSettingsBatch, so a function that opens a batch must not return
// before closing it.
void BeginSettingsBatch() { win::BeginProfileBatch(SettingsFile); }

void EndSettingsBatch() { win::EndProfileBatch(); }

void ReadPatternSetting(char* word, int size) {
  GetPrivateProfileString(FennimoSection, PatternKey, PatternDefault, word, size, SettingsFile);
}

void WritePatternSetting(SHORT number) { WriteNumberSetting(FennimoSection, PatternKey, number); }

// A key absent from the file gives white, not the zero that ResetSettings leaves.
void LoadCustomColors() {
  BeginSettingsBatch();
  char key[CustomColorKeySize];
  for (int i = 0; i < CustomColorCount; i++) {
    MakeCustomColorKey(i, key, sizeof key);
    CustomColors[i] = ReadColorSetting(FennimoSection, key, CustomColorDefault);
  }
  EndSettingsBatch();
}

void SaveCustomColors() {
  BeginSettingsBatch();
  char key[CustomColorKeySize];
  for (int i = 0; i < CustomColorCount; i++) {
    MakeCustomColorKey(i, key, sizeof key);
    WriteColorSetting(FennimoSection, key, CustomColors[i]);
  }
  EndSettingsBatch();
}

void LoadBlockSettings() {
  BeginSettingsBatch();
  for (const BlockKey& key : BlockKeys) {
    if (key.Number)
      BlockSettings.*key.Number = ReadNumberSetting(BlockSection, key.Name, key.NumberDefault);
    else
      BlockSettings.*key.Color = ReadColorSetting(BlockSection, key.Name, key.ColorDefault);
  }
  // A stored 0 or negative count becomes 1 in memory only; the file keeps its old value until the
  // next save.
  if (BlockSettings.BlockLines < 1) BlockSettings.BlockLines = 1;
  EndSettingsBatch();
}

// Writes the fields as they stand, without the lower limit on BlockLines that loading applies.
void SaveBlockSettings() {
  BeginSettingsBatch();
  for (const BlockKey& key : BlockKeys) {
    if (key.Number)
      WriteNumberSetting(BlockSection, key.Name, BlockSettings.*key.Number);
    else
      WriteColorSetting(BlockSection, key.Name, BlockSettings.*key.Color);
  }
  EndSettingsBatch();
}
