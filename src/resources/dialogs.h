// The program's dialog templates, as a resource script would hold them, and the ids of their
// controls. Each template lists its controls in tab order; the procedures find them by these ids.
#pragma once

#include "win/win.h"

// DlgMainWin
inline constexpr int IdPatternList = 1001;
inline constexpr int IdAboutButton = 1004;
inline constexpr int IdExitButton = 1005;
inline constexpr int IdOptionButton = 1006;

// DlgAbout
inline constexpr int IdAboutName = 101;
inline constexpr int IdAboutVersion = 102;
inline constexpr int IdAboutPlatform = 103;
inline constexpr int IdAboutCredit = 104;

// DlgBlockOption
inline constexpr int IdBeepOnBlock = 1001;
inline constexpr int IdBeepOnCursor = 1002;
inline constexpr int IdBeepOnWall = 1003;
inline constexpr int IdStartPosition = 1004;
inline constexpr int IdBallColor = 1005;
inline constexpr int IdTopSpace = 1006;
inline constexpr int IdBlockLines = 1007;
inline constexpr int IdAtAllClear = 1008;
inline constexpr int IdBlockColor = 1109;
inline constexpr int IdRestoreBlocks = 1110;
inline constexpr int IdBallGroupTitle = 1200;
inline constexpr int IdBlockGroupTitle = 1201;

// Every dialog of the program paints its face with LTGRAY_BRUSH and gives its fields this text
// background.
inline constexpr COLORREF DialogFieldBackground = RGB(191, 191, 191);

extern const DialogTemplate DlgMainWin;
extern const DialogTemplate DlgAbout;
extern const DialogTemplate DlgBlockOption;

// The template called `name`, matched without regard to case as resource names are; nullptr
// when there is none.
const void* FindDialogResource(const char* name);
