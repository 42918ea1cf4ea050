// The Nyoro pattern: a dark green band along the bottom of the desktop (of each monitor's work
// area) with a swaying figure every 32 pixels, composed off screen and copied up in one
// piece. A Step never uses a frame or image that Start could not make; it draws the band
// without the missing piece.
#include "patterns/nyoro/nyoro.h"

#include "patterns/nyoro/nyoro_state.h"
#include "shell/mainwnd.h"
#include "surface/surface.h"

#include <algorithm>

namespace {

NyoroState Nyoro;

constexpr WORD StepInterval = 300;
constexpr int Cell = 32;             // icon size and spacing, and the band's height
constexpr int CellShift = 5;         // log2 of Cell
constexpr SHORT LastPhase = 8;       // nine phases over eight pictures: the wave rests once
constexpr COLORREF BandColor = RGB(0, 127, 0);

const char* const FrameNames[NyoroFrameCount] = {
    "IcoNyoro0", "IcoNyoro1", "IcoNyoro2", "IcoNyoro3", "IcoNyoro4",
};

// Each figure sways left, upright, right and back.
const SHORT FrameOfPhase[8] = {0, 1, 2, 3, 4, 3, 2, 1};

// The figures of the band whose top is `top` on the desktop, from `left` to `right`, drawn
// at `y` of the canvas, on the grid of the whole desktop.
void DrawParade(HDC dc, int y, int top, int left, int right) {
  // int, not SHORT: x passes right before the loop ends, which 16 bits cannot always hold.
  for (int x = left - (left & (Cell - 1)); x <= right; x += Cell) {
    int phase = ((top >> CellShift) + (x >> CellShift) + Nyoro.Phase) & 7;  // 0..7, also below 0
    HICON frame = Nyoro.Frames[FrameOfPhase[phase]];
    if (frame) DrawIcon(dc, x, y, frame);
  }
}

// Composes into the image when there is one, the band's top at the image's top; without it
// the band goes straight onto the desktop.
void PaintBand(HDC canvas, const RECT& band, BOOL offScreen) {
  HBRUSH green = CreateSolidBrush(BandColor);
  HBRUSH kept = SelectObject(canvas, green);
  RECT fill{band.left, offScreen ? 0 : band.top, band.right, offScreen ? Cell : band.bottom};
  FillRect(canvas, &fill, green);
  DrawParade(canvas, offScreen ? 0 : band.top, band.top, band.left, band.right);
  if (kept) SelectObject(canvas, kept);
  DeleteObject(green);
}

// Where the figures walk: along the bottom of each monitor's work area (above a bottom panel),
// as wide as the monitor. The figures stand on one grid across the desktop, so a row of equal
// monitors shows the one band along the desktop's bottom.
constexpr int MaxBands = 16;

struct Bands {
  RECT desktop;
  int count = 0;
  RECT band[MaxBands] = {};
};

BOOL AddMonitorBand(HMONITOR monitor, HDC, RECT*, LPARAM data) {
  Bands& bands = *reinterpret_cast<Bands*>(data);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfo(monitor, &info)) return TRUE;
  RECT band{std::max(info.rcMonitor.left, bands.desktop.left), 0,
            std::min(info.rcMonitor.right, bands.desktop.right), std::min(info.rcWork.bottom, bands.desktop.bottom)};
  band.top = band.bottom - Cell;
  if (band.right <= band.left) return TRUE;
  if (bands.count == MaxBands) return FALSE;  // a monitor past the last has no band
  bands.band[bands.count++] = band;
  return TRUE;
}

Bands FindBands(const RECT& desktop) {
  Bands bands;
  bands.desktop = desktop;
  EnumDisplayMonitors(HDC(), nullptr, AddMonitorBand, reinterpret_cast<LPARAM>(&bands));
  if (bands.count == 0) bands.band[bands.count++] = RECT{desktop.left, desktop.bottom - Cell, desktop.right, desktop.bottom};
  return bands;
}

void AdvancePhase() {
  if (++Nyoro.Phase > LastPhase) Nyoro.Phase = 0;
}

}  // namespace

NyoroState& GetNyoroState() { return Nyoro; }

void ResetNyoroState() { Nyoro = NyoroState{}; }

WORD NyoroStart() {
  for (int i = 0; i < NyoroFrameCount; ++i) Nyoro.Frames[i] = LoadIcon(Instance, FrameNames[i]);
  MeasureDesktop();
  HDC dc = GetDC(DesktopWindow);
  // Only the band is ever composed: an image of the whole desktop would hold megabytes
  // no Step shows.
  Nyoro.Image = CreateCompatibleBitmap(dc, DesktopRect.right, Cell);
  ReleaseDC(DesktopWindow, dc);
  return StepInterval;
}

void NyoroStep() {
  const Bands bands = FindBands(DesktopRectAsRect());
  HDC screen = GetDC(DesktopWindow);
  HDC memory = Nyoro.Image ? CreateCompatibleDC(screen) : HDC();
  HBITMAP kept = memory ? SelectObject(memory, Nyoro.Image) : HBITMAP();
  for (int i = 0; i < bands.count; ++i) {
    const RECT& band = bands.band[i];
    if (kept) {
      PaintBand(memory, band, TRUE);
      BitBlt(screen, band.left, band.top, band.right - band.left, band.bottom - band.top, memory, band.left, 0, SRCCOPY);
    } else {
      PaintBand(screen, band, FALSE);
    }
  }
  if (kept) SelectObject(memory, kept);
  if (memory) DeleteDC(memory);
  ReleaseDC(DesktopWindow, screen);
  AdvancePhase();
}

void NyoroStop() {
  for (HICON& frame : Nyoro.Frames) {
    if (frame) DestroyIcon(frame);
    frame = HICON();
  }
  if (Nyoro.Image) DeleteObject(Nyoro.Image);
  Nyoro.Image = HBITMAP();
}
