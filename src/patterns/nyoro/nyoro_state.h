// The Nyoro pattern's state: its five frames and the off-screen image, held from Start to Stop
// (none outside that), and Phase, which runs 0..8 for the whole life of the program.
#pragma once

#include "win/win.h"

inline constexpr int NyoroFrameCount = 5;

struct NyoroState {
  HICON Frames[NyoroFrameCount];  // IcoNyoro0 to IcoNyoro4; a frame that failed to load is none
  HBITMAP Image;                  // the band, desktop-wide at Start; none if it could not be made
  SHORT Phase;                    // not reset by Start or Stop: a restart goes on where it stopped
};

// The record itself, for the pattern's own file and for anyone who must look inside (tests).
NyoroState& GetNyoroState();
// Every field as when the program starts, Phase 0 included: where the tests begin. Start and
// Stop never call it, since the phase outlives them.
void ResetNyoroState();
