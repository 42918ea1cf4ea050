// The end of the process. On Windows the desktop repaints itself after a program has gone;
// here the window system's part lives in the process, so the repaint the program asked for
// last (the whole desktop, at shut-down) must reach the screen before the process ends, or
// the pattern stays on the desktop.
#include "win/backend.h"
#include "win/drawing/objects.h"
#include "win/messages/queue_internal.h"
#include "win/profile/profile.h"

#include <cstdio>
#include <cstdlib>

namespace win {

void FinishDesktop() {
  if (!HasBackend()) return;
  if (DesktopNeedsRepaint()) RepaintDesktop();
  SendDesktopFills();
  CurrentBackend().FinishDrawing();
}

int ExitStatus(int code) { return code == 0 && LastProfileWriteFailed() ? 1 : code; }

void EndProcess(int code) {
  FinishDesktop();
  std::fflush(nullptr);
  std::exit(ExitStatus(code));
}

}  // namespace win
