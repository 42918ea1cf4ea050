// The surface's shared values.
#include "surface/surface.h"

#include "shell/mainwnd.h"

// Keeps the desktop's handle, size and centre for the patterns and builds regions from the windows
// lying on it. RebuildWindowRgn passes its target to the enumeration callbacks through
// RegionBeingBuilt, not through the LPARAM, so one rebuild must finish before another begins.
HWND DesktopWindow;
DesktopRectangle DesktopRect;
DesktopPoint DesktopCentre;

void ResetSurface() {
  DesktopWindow = HWND();
  DesktopRect = DesktopRectangle{};
  DesktopCentre = DesktopPoint{};
}

void MeasureDesktop() {
  RECT rc;
  GetClientRect(DesktopWindow, &rc);
  DesktopRect = {ToShort(rc.left), ToShort(rc.top), ToShort(rc.right), ToShort(rc.bottom)};
}

RECT DesktopRectAsRect() {
  return RECT{DesktopRect.left, DesktopRect.top, DesktopRect.right, DesktopRect.bottom};
}

namespace {

HRGN* RegionBeingBuilt;  // set only while RebuildWindowRgn enumerates

BOOL AddWindowToRegion(HWND hwnd) {
  if (!IsWindowVisible(hwnd) || !RegionBeingBuilt) return 1;
  RECT rc;
  GetWindowRect(hwnd, &rc);
  HRGN windowRgn = CreateRectRgn(rc.left, rc.top, rc.right, rc.bottom);
  // CombineRgn needs an existing region as its destination; this first rectangle is overwritten by
  // the union.
  HRGN sum = CreateRectRgn(rc.left, rc.top, rc.right, rc.bottom);
  CombineRgn(sum, *RegionBeingBuilt, windowRgn, RGN_OR);
  DeleteObject(windowRgn);
  // The union replaces the old region, so the caller's handle stays the one region it has to
  // delete.
  DeleteObject(*RegionBeingBuilt);
  *RegionBeingBuilt = sum;
  return 1;
}

}  // namespace

BOOL ADDTOSUMRGN(HWND hwnd, LPARAM) { return AddWindowToRegion(hwnd); }
BOOL ADDWINDOWRGN(HWND hwnd, LPARAM) { return AddWindowToRegion(hwnd); }

void RebuildWindowRgn(HRGN* region, WNDENUMPROC addWindow) {
  // The handle passed in must be null or a live region, since it is deleted here.
  if (*region) DeleteObject(*region);
  *region = CreateRectRgn(0, 0, 0, 0);
  RegionBeingBuilt = region;
  EnumWindows(addWindow, 0);
  RegionBeingBuilt = nullptr;
}

BOOL IconLaunchPoint(POINT* pt) {
  WINDOWPLACEMENT placement;
  placement.length = sizeof placement;
  if (!GetWindowPlacement(MainWindow, &placement)) return FALSE;
  pt->x = placement.ptMinPosition.x + 16;
  pt->y = placement.ptMinPosition.y;
  return TRUE;
}
