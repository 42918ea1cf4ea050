// The Drain pattern: each Step scrolls a random 64 x 64 square of the desktop one pixel
// toward DesktopCentre, and every 101st Step frames the desktop in black. It owns no drawing
// object, so a Stop has nothing to give back; BorderCounter stays within 0..100.
#include "patterns/drain/drain.h"

#include "patterns/drain/drain_state.h"
#include "surface/surface.h"

namespace {

DrainState Drain;

constexpr WORD StepInterval = 100;
constexpr SHORT LastBorderCount = 100;  // counts 0..100: a border every 101 Steps
constexpr SHORT HalfSquare = 32;
constexpr SHORT CentreOffset = 32;      // DesktopCentre lies this far left of and above the middle

// Which components of the move survive, by the two low bits of the square's bottom edge.
struct MoveRule {
  BOOL KeepDx;
  BOOL KeepDy;
};
const MoveRule MoveRules[4] = {
    {TRUE, TRUE},    // diagonal
    {FALSE, TRUE},   // vertical
    {TRUE, FALSE},   // horizontal
    {FALSE, FALSE},  // stays put
};

void DrawBorder(const DesktopRectangle& r) {
  HDC dc = GetDC(DesktopWindow);
  HPEN kept = SelectObject(dc, HPEN(GetStockObject(BLACK_PEN)));
  MoveTo(dc, r.left, r.top);
  LineTo(dc, r.right - 1, r.top);
  LineTo(dc, r.right - 1, r.bottom - 1);
  LineTo(dc, r.left, r.bottom - 1);
  LineTo(dc, r.left, r.top);
  SelectObject(dc, kept);
  ReleaseDC(DesktopWindow, dc);
}

void CountBorderStep() {
  if (++Drain.BorderCounter > LastBorderCount) Drain.BorderCounter = 0;
}

void DrainSquare(const DesktopRectangle& r) {
  SHORT x = ToShort(Random() % r.right);
  SHORT y = ToShort(Random() % r.bottom);
  RECT square;
  SetRect(&square, ToShort(x - HalfSquare), ToShort(y - HalfSquare), ToShort(x + HalfSquare),
          ToShort(y + HalfSquare));
  int dx = square.left < DesktopCentre.x ? 1 : -1;
  int dy = square.top < DesktopCentre.y ? 1 : -1;
  const MoveRule& rule = MoveRules[square.bottom & 3];
  if (!rule.KeepDx) dx = 0;
  if (!rule.KeepDy) dy = 0;
  ScrollWindowEx(DesktopWindow, dx, dy, &square, nullptr, HRGN(), nullptr, 0);
}

}  // namespace

DrainState& GetDrainState() { return Drain; }

void ResetDrainState() { Drain = DrainState{}; }

WORD DrainStart() {
  MeasureDesktop();
  DesktopCentre.x = ToShort(DesktopRect.right / 2 - CentreOffset);
  DesktopCentre.y = ToShort(DesktopRect.bottom / 2 - CentreOffset);
  ResetDrainState();
  return StepInterval;
}

void DrainStep() {
  const DesktopRectangle r = DesktopRect;
  // An empty desktop gives the random square no range to fall in; there is nothing to drain.
  if (r.right == 0 || r.bottom == 0) return;
  if (Drain.BorderCounter == 0) DrawBorder(r);
  CountBorderStep();
  DrainSquare(r);
}

void DrainStop() {}
