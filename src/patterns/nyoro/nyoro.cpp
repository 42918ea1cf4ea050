// The Nyoro pattern: a dark green band along the bottom of the desktop with a swaying figure
// every 32 pixels, composed off screen and copied up in one piece. A Step never uses a frame
// or image that Start could not make; it draws the band without the missing piece.
#include "patterns/nyoro/nyoro.h"

#include "patterns/nyoro/nyoro_state.h"
#include "shell/mainwnd.h"
#include "surface/surface.h"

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

// The figures of the band whose top is `top` on the desktop, drawn at `y` of the canvas.
void DrawParade(HDC dc, int y, int top, int right) {
  // int, not SHORT: x passes right before the loop ends, which 16 bits cannot always hold.
  for (int x = 0; x <= right; x += Cell) {
    int phase = ((top >> CellShift) + (x >> CellShift) + Nyoro.Phase) & 7;  // 0..7, also below 0
    HICON frame = Nyoro.Frames[FrameOfPhase[phase]];
    if (frame) DrawIcon(dc, x, y, frame);
  }
}

// Composes into the image when there is one, the band's top at the image's top; without it
// the band goes straight onto the desktop.
void PaintBand(HDC canvas, const RECT& desktop, int top, BOOL offScreen) {
  HBRUSH green = CreateSolidBrush(BandColor);
  HBRUSH kept = SelectObject(canvas, green);
  RECT fill{desktop.left, offScreen ? 0 : top, desktop.right, offScreen ? Cell : desktop.bottom};
  FillRect(canvas, &fill, green);
  DrawParade(canvas, offScreen ? 0 : top, top, desktop.right);
  if (kept) SelectObject(canvas, kept);
  DeleteObject(green);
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
  const RECT desktop = DesktopRectAsRect();
  const int top = desktop.bottom - Cell;
  HDC screen = GetDC(DesktopWindow);
  HDC memory = Nyoro.Image ? CreateCompatibleDC(screen) : HDC();
  HBITMAP kept = memory ? SelectObject(memory, Nyoro.Image) : HBITMAP();
  if (kept) {
    PaintBand(memory, desktop, top, TRUE);
    BitBlt(screen, 0, top, desktop.right, desktop.bottom - top, memory, 0, 0, SRCCOPY);
    SelectObject(memory, kept);
  } else {
    PaintBand(screen, desktop, top, FALSE);
  }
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
