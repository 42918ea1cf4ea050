// The texts the user sees, exactly as they read, in UTF-8.
#pragma once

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
