// The Quix pattern: a white and a black segment whose end points bounce off the desktop's
// edges and off every visible window, each trailing its last 19 positions. The pattern's only
// drawing object is its WindowRgn, held from Start to Stop.
#include "patterns/quix/quix.h"

#include "patterns/quix/quix_state.h"
#include "surface/surface.h"

#include <algorithm>

namespace {

QuixState Quix;

constexpr WORD StepInterval = 100;
constexpr SHORT LastRefreshCount = 5;  // the region is rebuilt in every sixth Step
constexpr SHORT End1Speed = 3;
constexpr SHORT End2SpeedX = 7;
constexpr SHORT End2SpeedY = 5;
constexpr int End2Reach = 100;         // End2 keeps within this distance of End1
constexpr int DrawnLines = QuixTrailLength - 1;
constexpr int Oldest = QuixTrailLength - 1;

// The end points in the order every rule visits them.
QuixEnd* const EndOrder[] = {
    &Quix.WhiteSegment.End1, &Quix.WhiteSegment.End2,
    &Quix.BlackSegment.End1, &Quix.BlackSegment.End2,
};

// The velocities tried, in order, when an end point finds itself inside a window.
struct EscapeTry {
  SHORT FlipX;
  SHORT FlipY;
};
const EscapeTry EscapeTries[] = {{-1, 1}, {1, -1}, {-1, -1}};

struct Bounds {
  int Left, Top, Right, Bottom;
};

// Edges are compared as they are, right and bottom included; a rule sets a speed's sign
// rather than flipping it, so an end point outside comes back whichever way it went.
void BounceInside(QuixEnd& end, const Bounds& box, SHORT speedX, SHORT speedY) {
  if (end.X < box.Left) end.Dx = speedX;
  if (end.X > box.Right) end.Dx = ToShort(-speedX);
  if (end.Y < box.Top) end.Dy = speedY;
  if (end.Y > box.Bottom) end.Dy = ToShort(-speedY);
}

void BounceOffEdges(QuixSegment& segment) {
  const DesktopRectangle& r = DesktopRect;
  BounceInside(segment.End1, Bounds{r.left, r.top, r.right, r.bottom}, End1Speed, End1Speed);
  const QuixEnd& e = segment.End1;
  Bounds box{std::max<int>(ToShort(e.X - End2Reach), r.left),
             std::max<int>(ToShort(e.Y - End2Reach), r.top),
             std::min<int>(ToShort(e.X + End2Reach), r.right),
             std::min<int>(ToShort(e.Y + End2Reach), r.bottom)};
  BounceInside(segment.End2, box, End2SpeedX, End2SpeedY);
}

void EscapeWindows(QuixEnd& end) {
  if (!PtInRegion(Quix.WindowRgn, end.X, end.Y)) return;
  for (const EscapeTry& t : EscapeTries) {
    SHORT dx = ToShort(t.FlipX * end.Dx);
    SHORT dy = ToShort(t.FlipY * end.Dy);
    if (!PtInRegion(Quix.WindowRgn, ToShort(end.X + dx), ToShort(end.Y + dy))) {
      end.Dx = dx;
      end.Dy = dy;
      return;
    }
  }
}

void Move(QuixEnd& end) {
  end.X = ToShort(end.X + end.Dx);
  end.Y = ToShort(end.Y + end.Dy);
}

void PushTrail(QuixEnd& end) {
  for (int i = Oldest; i >= 1; --i) {
    end.TrailX[i] = end.TrailX[i - 1];
    end.TrailY[i] = end.TrailY[i - 1];
  }
  end.TrailX[0] = end.X;
  end.TrailY[0] = end.Y;
}

void PushTrails(QuixSegment& segment) {
  PushTrail(segment.End1);
  PushTrail(segment.End2);
}

void InvalidateDroppedLine(const QuixSegment& segment) {
  const QuixEnd& a = segment.End1;
  const QuixEnd& b = segment.End2;
  RECT rc;
  SetRect(&rc, std::min(a.TrailX[Oldest], b.TrailX[Oldest]),
          std::min(a.TrailY[Oldest], b.TrailY[Oldest]),
          1 + std::max(a.TrailX[Oldest], b.TrailX[Oldest]),
          1 + std::max(a.TrailY[Oldest], b.TrailY[Oldest]));
  InvalidateRect(DesktopWindow, &rc, TRUE);
}

void EraseDroppedLines() {
  InvalidateDroppedLine(Quix.WhiteSegment);
  InvalidateDroppedLine(Quix.BlackSegment);
  UpdateWindow(DesktopWindow);
}

// Oldest first, so the newer lines lie on top.
void DrawTrail(HDC dc, const QuixSegment& segment) {
  for (int i = DrawnLines - 1; i >= 0; --i) {
    MoveTo(dc, segment.End1.TrailX[i], segment.End1.TrailY[i]);
    LineTo(dc, segment.End2.TrailX[i], segment.End2.TrailY[i]);
  }
}

void DrawTrails() {
  HDC dc = GetDC(DesktopWindow);
  HPEN kept = SelectObject(dc, HPEN(GetStockObject(WHITE_PEN)));
  DrawTrail(dc, Quix.WhiteSegment);
  SelectObject(dc, HPEN(GetStockObject(BLACK_PEN)));
  DrawTrail(dc, Quix.BlackSegment);
  SelectObject(dc, kept);
  ReleaseDC(DesktopWindow, dc);
}

void RefreshWindowRgn() {
  if (Quix.RgnRefreshCounter == 0) RebuildWindowRgn(&Quix.WindowRgn, ADDWINDOWRGN);
  if (++Quix.RgnRefreshCounter > LastRefreshCount) Quix.RgnRefreshCounter = 0;
}

POINT StartPoint() {
  POINT pt;
  if (IconLaunchPoint(&pt)) return pt;
  return POINT{DesktopCentre.x, DesktopCentre.y};
}

void PlaceEnd(QuixEnd& end, POINT start, SHORT dx, SHORT dy) {
  end.X = ToShort(start.x);
  end.Y = ToShort(start.y);
  end.Dx = dx;
  end.Dy = dy;
  std::fill(end.TrailX, end.TrailX + QuixTrailLength, end.X);
  std::fill(end.TrailY, end.TrailY + QuixTrailLength, end.Y);
}

SHORT NegatedWhenOdd(SHORT speed) { return (Random() & 1) ? ToShort(-speed) : speed; }

}  // namespace

QuixState& GetQuixState() { return Quix; }

void ResetQuixState() { Quix = QuixState{}; }

WORD QuixStart() {
  POINT start = StartPoint();
  QuixEnd& w1 = Quix.WhiteSegment.End1;
  QuixEnd& w2 = Quix.WhiteSegment.End2;
  PlaceEnd(w1, start, End1Speed, ToShort(-End1Speed));
  PlaceEnd(w2, start, End2SpeedX, End2SpeedY);
  w1.Dy = NegatedWhenOdd(w1.Dy);
  w2.Dx = NegatedWhenOdd(w2.Dx);
  w2.Dy = NegatedWhenOdd(w2.Dy);
  // The black segment starts as the white one's mirror image in x.
  PlaceEnd(Quix.BlackSegment.End1, start, ToShort(-w1.Dx), w1.Dy);
  PlaceEnd(Quix.BlackSegment.End2, start, ToShort(-w2.Dx), w2.Dy);
  Quix.RgnRefreshCounter = 0;
  Quix.Busy = 0;
  if (!Quix.WindowRgn) Quix.WindowRgn = CreateRectRgn(0, 0, 0, 0);
  return StepInterval;
}

void QuixStep() {
  if (Quix.Busy == 1) return;
  Quix.Busy = 1;
  RefreshWindowRgn();
  BounceOffEdges(Quix.WhiteSegment);
  BounceOffEdges(Quix.BlackSegment);
  for (QuixEnd* end : EndOrder) EscapeWindows(*end);
  for (QuixEnd* end : EndOrder) Move(*end);
  PushTrails(Quix.WhiteSegment);
  PushTrails(Quix.BlackSegment);
  EraseDroppedLines();
  DrawTrails();
  Quix.Busy = 0;
}

void QuixStop() {
  if (Quix.WindowRgn) DeleteObject(Quix.WindowRgn);
  Quix.WindowRgn = HRGN();
}
