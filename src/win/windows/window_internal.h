// Window internals shared by the layer's own files (the queue, the dialog manager, the
// backends). Not part of the program's interface.
#pragma once

#include "win/drawing/objects.h"

namespace win {

inline constexpr int kFrame = 1;
inline constexpr int kCaption = 18;

// What a top-level window wears around its client area, decided from its style here and
// nowhere else. WS_CAPTION holds WS_BORDER, so a caption needs both of its bits; WS_BORDER
// alone is a one-pixel border.
enum class Frame { None, Border, Caption };
Frame FrameOf(DWORD style);
// How far the client area lies inside the window's rectangle on each side.
RECT FrameInsets(DWORD style);

POINT ClientOrigin(const WindowObject& w);
void InvalidateUncoveredCache();
// A top-level window was shown, hidden, moved, or is leaving the stack (`gone`): the uncovered
// desktop follows where it lies. WindowGeometryChanged does this for the windows it is given.
void TopLevelCoverChanged(HWND hwnd, bool gone);
void ResetWindows();
void KillWindowTimers(HWND hwnd);
void DropWindowMessages(HWND hwnd);
// Another program's top-level window (a test's window on the headless desktop, a real window
// on X), put on top of the stack.
HWND CreateForeignWindow(const RECT& rc, bool visible, const char* title);
// A foreign window moved, was shown or hidden on the real desktop: the uncovered desktop
// follows, and the area it left is repainted with the background.
void SetForeignWindow(HWND hwnd, const RECT& rc, bool visible);
// Puts the windows named, bottom first, in that order at the bottom of the stack; windows
// not named keep their order above them.
void OrderTopLevelWindows(const std::vector<HWND>& bottomFirst);

}  // namespace win
