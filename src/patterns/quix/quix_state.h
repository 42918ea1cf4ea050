// The Quix pattern's state: two segments whose four end points bounce around the desktop, each
// with a trail of its last 20 positions, and the pattern's own window region. After every Step
// index 0 of each trail is the end point's position; only the signs of the speeds change.
#pragma once

#include "win/win.h"

inline constexpr int QuixTrailLength = 20;  // 19 drawn, the oldest kept to be erased

struct QuixEnd {
  SHORT X;
  SHORT Y;
  SHORT Dx;
  SHORT Dy;
  SHORT TrailX[QuixTrailLength];  // index 0 the newest
  SHORT TrailY[QuixTrailLength];
};

struct QuixSegment {
  QuixEnd End1;  // bounces off the desktop's edges
  QuixEnd End2;  // bounces off a box 100 pixels around End1
};

struct QuixState {
  QuixSegment WhiteSegment;
  QuixSegment BlackSegment;
  SHORT Busy;               // 1 while a Step runs
  HRGN WindowRgn;           // none between Stop and the next Start
  SHORT RgnRefreshCounter;  // 0..5; a Step that finds 0 rebuilds WindowRgn
};

// The record itself, for the pattern's own file and for anyone who must look inside (tests).
QuixState& GetQuixState();
// Every field as before the first Start (no segments, no region): where the tests begin.
void ResetQuixState();
