// Where the program's icons lie on the desktop and what of it they take: the slots along the
// bottom of the work area, the 32 x 32 cell, the title box under it. Every backend and the
// window model read these; nothing else computes them.
// Invariant: an icon's cover (cell and title box) is the whole of what its native window
// shows and takes input on.
#pragma once

#include "win/drawing/objects.h"

namespace win {

inline constexpr int kIconSize = 32;
// Slots are this far apart, room for a title under each icon.
inline constexpr int kIconSpacing = 75;
// The title's box: this far under the icon, this high, at most a slot wide.
inline constexpr int kTitleGap = 4;
inline constexpr int kTitleHeight = 14;

// The title's look on every backend: a white box with black text, dark blue with white text
// while the icon has the keyboard; its face the largest up to 11 pixels (down to 6) that shows
// the whole title with 2 pixels to spare on each side.
struct IconTitleLook {
  COLORREF box;
  COLORREF text;
};
inline constexpr IconTitleLook TitleLook(bool keyed) {
  return keyed ? IconTitleLook{RGB(0, 0, 128), RGB(255, 255, 255)}
               : IconTitleLook{RGB(255, 255, 255), RGB(0, 0, 0)};
}
inline constexpr int kTitleLargestFace = 11;
inline constexpr int kTitleSmallestFace = 6;
inline constexpr int kTitleTextMargin = 4;  // both sides together

// The work area the icons' slots lie in: the primary monitor's, else the leftmost monitor's.
RECT IconWorkArea();
// The top-left of icon slot `slot` (0 is the first) on a desktop whose work area is `work`:
// along its bottom, from the left.
POINT IconSlotOrigin(const RECT& work, int slot);
// The icon's 32 x 32 cell with its top-left at `iconTopLeft`.
RECT IconCell(POINT iconTopLeft);
// The title box under a minimized program window's icon; empty for others and for no title.
RECT IconTitleRect(const WindowObject& w);
// The native icon window's rectangle: the cell and the title box together.
RECT IconFrameRect(const WindowObject& w);
// The nearest icon place to `iconTopLeft` whose cell and title box lie wholly on `screen`.
POINT KeepIconOnScreen(const WindowObject& w, POINT iconTopLeft, const RECT& screen);
// The first slot no other minimized window of ours holds.
POINT NextIconSlot();
// The work area changed: icons that sit in slots move to their slots in the new one; icons
// the user placed stay where they are, kept on the screen.
void ArrangeIcons();

}  // namespace win
