// The settings file: the program's keys with their defaults and text forms, and the values
// read from it. Only the functions here touch the file, and they do it one key at a time.
#pragma once

#include "win/win.h"

// The settings file, by its bare name: the profile services place it in the settings folder.
inline constexpr const char* SettingsFile = "fenmaw.ini";

// The pattern text is read as at most 29 characters.
inline constexpr int PatternWordSize = 30;

inline constexpr int CustomColorCount = 16;

// The nine settings of the Block pattern, one field per key of the Block section.
struct BlockSettingsData {
  SHORT BeepOnBlock;
  SHORT BeepOnWall;
  SHORT BeepOnCursor;
  SHORT StartPosition;
  COLORREF BallColor;
  SHORT AtAllClear;
  SHORT TopSpace;
  SHORT BlockLines;
  COLORREF BlockColor;

  friend bool operator==(const BlockSettingsData&, const BlockSettingsData&) = default;
};

extern BlockSettingsData BlockSettings;

// The custom colours every colour chooser of the program offers.
extern COLORREF CustomColors[CustomColorCount];

// Every value zero, as before anything was read.
void ResetSettings();

// The settings calls between these two reach the file as one: their reads see one reading of
// it, and their writes go into it together, in one replace, at the end. Calls nest; each Load
// and Save below is one such batch of its own.
void BeginSettingsBatch();
void EndSettingsBatch();

// The saved pattern as text (default "-1"), cut to size - 1 characters.
void ReadPatternSetting(char* word, int size);
void WritePatternSetting(SHORT number);

void LoadCustomColors();
void SaveCustomColors();

// BlockLines below 1 is read as 1.
void LoadBlockSettings();
void SaveBlockSettings();
