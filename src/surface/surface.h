// The shared drawing surface: the desktop window every pattern draws on, its rectangle and a
// reference point near its middle. Start-up sets all three; the Nyoro and Drain Starts
// measure the rectangle again and the Drain Start moves the point.
#pragma once

#include "win/win.h"

struct DesktopPoint {
  SHORT x;
  SHORT y;
};

struct DesktopRectangle {
  SHORT left;
  SHORT top;
  SHORT right;
  SHORT bottom;
};

extern HWND DesktopWindow;
extern DesktopRectangle DesktopRect;
extern DesktopPoint DesktopCentre;

// No desktop window, an empty rectangle and the point at its origin, as before start-up.
void ResetSurface();
// GetClientRect of the desktop window into DesktopRect, cut to 16 bits.
void MeasureDesktop();
// DesktopRect as a RECT for the window system's calls.
RECT DesktopRectAsRect();

// Rebuilds a pattern's own window region: the old one is deleted, an empty one made, and
// every visible top-level window's rectangle added by the pattern's enumeration callback.
void RebuildWindowRgn(HRGN* region, WNDENUMPROC addWindow);
// The callbacks: the Block pattern's and the Quix pattern's. Each adds one window's
// rectangle to the region being rebuilt and returns 1, so the enumeration sees every window.
BOOL ADDTOSUMRGN(HWND hwnd, LPARAM value);
BOOL ADDWINDOWRGN(HWND hwnd, LPARAM value);
// The middle of the top edge of the program's icon; FALSE when the icon position cannot be
// read, and the caller falls back on its own point.
BOOL IconLaunchPoint(POINT* pt);
