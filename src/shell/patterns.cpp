// The four patterns in their fixed order, and the scheduler that runs one of them on a timer.
#include "shell/patterns.h"

#include "patterns/block/block.h"
#include "patterns/drain/drain.h"
#include "patterns/nyoro/nyoro.h"
#include "patterns/quix/quix.h"
#include "resources/texts.h"
#include "shell/mainwnd.h"
#include "surface/surface.h"

// Holds the pattern rows and switches between them. A pattern's number is its row index plus one,
// and 0 means none; the saved setting and the main dialog's list use the same numbers, so
// reordering rows changes what both mean. SelectPattern stops the old pattern, starts the new one
// and updates the tray, while the main window's WM_TIMER calls Step through CurrentPattern.
const PatternEntry PatternTable[] = {
    {TextPatternDrain, DrainStep, DrainStart, DrainStop, nullptr},
    {TextPatternQuix, QuixStep, QuixStart, QuixStop, nullptr},
    {TextPatternNyoro, NyoroStep, NyoroStart, NyoroStop, nullptr},
    {TextPatternBlock, BlockStep, BlockStart, BlockStop, BlockOption},
    {"", nullptr, nullptr, nullptr, nullptr},
};

const PatternEntry* ActivePatterns = PatternTable;
SHORT PatternCount;
SHORT CurrentPattern;
SHORT TimerId;

namespace {

constexpr SHORT LastTimerId = 15;

void EraseDesktop() { InvalidateRect(DesktopWindow, nullptr, TRUE); }

// Tries identifiers 1 to 15 until the window system gives a timer; 0 when it gives none.
SHORT SetPatternTimer(UINT interval) {
  for (SHORT id = 1; id <= LastTimerId; ++id)
    if (SetTimer(MainWindow, id, interval, nullptr) != 0) return id;
  return 0;
}

}  // namespace

void ResetScheduler() {
  ActivePatterns = PatternTable;
  PatternCount = 0;
  CurrentPattern = 0;
  TimerId = 0;
}

// Needs the end row with the empty name; without it the loop would run past the table.
SHORT CountPatterns() {
  SHORT count = 0;
  while (ActivePatterns[count].Name[0] != '\0') ++count;
  return count;
}

namespace {

int StartPattern(SHORT number) {
  // ShutDown comes here after the main window has been destroyed, hence the IsWindow test.
  if (TimerId != 0 && IsWindow(MainWindow)) KillTimer(MainWindow, TimerId);
  if (CurrentPattern >= 1 && CurrentPattern <= PatternCount) ActivePatterns[CurrentPattern - 1].Stop();

  if (number == 0) {
    CurrentPattern = 0;
    EraseDesktop();
    return 1;
  }
  // The default setting "-1" ends here, and the 0 makes InstanceStartup open the main dialog.
  if (number < 1 || number > PatternCount) {
    CurrentPattern = 0;
    EraseDesktop();
    return 0;
  }
  UINT interval = ActivePatterns[number - 1].Start();
  if (interval == 0) {
    // The previous pattern's Stop has already run; keeping its number would stop it again on the
    // next call.
    CurrentPattern = 0;
    return 0;
  }
  for (;;) {
    TimerId = SetPatternTimer(interval);
    if (TimerId != 0) break;
    if (MessageBox(HWND(), TextTimerFailed, TextAppName, MB_RETRYCANCEL) == IDCANCEL) {
      CurrentPattern = 0;
      return 0;
    }
  }
  CurrentPattern = number;
  return 1;
}

}  // namespace

int SelectPattern(SHORT number) {
  const int started = StartPattern(number);
  ShowRunningPatternInTray();
  return started;
}
