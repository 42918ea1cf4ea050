// The texts the user sees, exactly as they read, in UTF-8.
#pragma once

// These constants hold the wording shown in the program's dialogs and messages, kept apart from
// the code that uses it. Captions and control labels are placed straight into the dialog
// templates, while others, such as the About lines, are set at run time. Being inline constexpr,
// each has one definition however many files include it.
inline constexpr const char* TextAppName = "Fennimaw";
inline constexpr const char* TextClassName = "WndFennimaw";
inline constexpr const char* TextAlreadyRunning = "既に動いてます。";
inline constexpr const char* TextTimerFailed = "タイマーセットに失敗しました。";
inline constexpr const char* TextPatternDrain = "中央に吸い込まれる";
inline constexpr const char* TextPatternQuix = "Quixの真似";
inline constexpr const char* TextPatternNyoro = "にょろにょろ";
inline constexpr const char* TextPatternBlock = "ブロックくずし";
inline constexpr const char* TextNoPattern = "（なし）";
inline constexpr const char* TextAllClear = "全ブロック クリアしました";

// The main dialog.
inline constexpr const char* TextButtonOption = "&Option..";
// The "&" marks the letter after it as the keyboard mnemonic and is not shown itself: here A, in
// the Exit button x.
inline constexpr const char* TextButtonAbout = "&About..";
inline constexpr const char* TextButtonExit = "E&xit";
// Shared by all three dialogs, so a longer text must fit the narrowest OK button, 40 units wide.
inline constexpr const char* TextButtonOK = "OK";
inline constexpr const char* TextButtonCancel = "Cancel";

// The About dialog: its caption, and the four lines its procedure sets.
inline constexpr const char* TextAboutCaption = "about Fennimaw";
inline constexpr const char* TextAboutName = "Fennimaw";
inline constexpr const char* TextAboutVersion = "Ver 1.1";
inline constexpr const char* TextAboutPlatform = "for MS-Windows3.1";
inline constexpr const char* TextAboutCredit = "© 2026 the authors";  // fits its field whole

// The Block options dialog.
inline constexpr const char* TextBlockOptionCaption = "ブロックくずしのオプション";
inline constexpr const char* TextBallGroup = "ボール";
// Check box labels must fit the fixed width in the template, 99 units for this one, or their end
// is cut off.
inline constexpr const char* TextBeepOnBlock = "ブロックに当った時の音";
inline constexpr const char* TextBeepOnCursor = "カーソルに当った時の音";
inline constexpr const char* TextBeepOnWall = "壁に当った時の音";
inline constexpr const char* TextStartPosition = "発射位置";
// Labels both the ball's and the block's colour button.
inline constexpr const char* TextChangeColor = "色変更..";
inline constexpr const char* TextBlockGroup = "ブロック";
inline constexpr const char* TextTopSpace = "天井部を空けておく";
inline constexpr const char* TextBlockLines = "ブロックの段数";
inline constexpr const char* TextAtAllClear = "ブロックを全部消した後";
inline constexpr const char* TextRestoreBlocks = "復活";
// This text and the five after it stand in no template; the two combo boxes there start out empty.
inline constexpr const char* TextFromIcon = "アイコンから";
inline constexpr const char* TextFromFloor = "床から";
inline constexpr const char* TextFromCeiling = "天井から";
inline constexpr const char* TextClearQuietly = "そのまま";
inline constexpr const char* TextClearWithMessage = "お知らせする";
inline constexpr const char* TextClearAndRestore = "ブロック復活";
