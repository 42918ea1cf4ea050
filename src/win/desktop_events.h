// The one way up: what a backend reports of its desktop. A backend tells facts (a window of
// another program appeared, moved, went; the stacking changed; the user acted on the icon;
// the session ends) and the shared layer answers them with its own machinery, so that no
// backend calls a program-facing function (DestroyWindow, MoveWindow, SendMessage, ...)
// itself. Down goes through win/backend.h only.
#pragma once

#include "win/geometry/region.h"
#include "win/types.h"
#include "win/windows/walls.h"

#include <vector>

namespace win::events {

// Windows of other programs, told as what the backend knows of them (win/walls.h decides
// whether and where each hides the desktop), or, where it knows no more, as a plain window at
// `rc`. A window that appeared is put on top of the stack; its handle names it in the later
// reports.
HWND WindowAppeared(const WindowFacts& facts, const char* title);
HWND WindowAppeared(const RECT& rc, bool visible, const char* title);
// It moved, was shown or hidden: the uncovered desktop follows, and what it left is repainted.
void WindowMoved(HWND window, const WindowFacts& facts);
void WindowMoved(HWND window, const RECT& rc, bool visible);
void WindowWent(HWND window);
// The stacking changed: the windows named, bottom first, go to the bottom of the stack in
// that order; windows not named keep their order above them.
void WindowsRestacked(const std::vector<HWND>& bottomFirst);
// The native form of one of the program's windows (a message box, a dialog) was placed by
// the window system at `rc`: the program's window takes the same place.
void OwnWindowPlaced(HWND window, const RECT& rc);
// The window system hid one of the program's windows (a window manager minimised a dialog)
// or showed it again: the program's window follows.
void OwnWindowShown(HWND window, bool shown);

// The desktop itself: the window system repainted `area` with its background by itself; the
// desktop changed size (drawing reaches the new size at once); its work area changed, with
// the size or by a panel (the icons follow).
void DesktopExposed(const Region& area);
void DesktopResized();
// Drawing goes to another surface now (the root, a virtual root, an overlay of our own).
void SurfaceReplaced();
void WorkAreaChanged();

// The user on the icon of a minimized window of the program: open it (double click, Enter,
// Restore), put it at `iconTopLeft` (a drag, a Move), or close it (the icon's Close, a
// taskbar's or window manager's close).
void IconOpened(HWND window);
void IconMoved(HWND window, POINT iconTopLeft);
void CloseAsked(HWND window);

// The session ends (the server went, a termination signal): every window of the program
// hears it, then the process ends in order.
[[noreturn]] void SessionEnded();
// The same from inside an exit handler, where the process is ending already: the windows
// hear it, and the caller ends the process itself.
void SessionEndedDuringExit();

}  // namespace win::events
