// The pattern table and the scheduler: the one place that starts and stops patterns.
// Invariant: when CurrentPattern is not 0, that row's Start has run, its Stop has not, and
// a timer TimerId with the row's interval is set on the main window.
#pragma once

#include "win/win.h"

struct PatternEntry {
  const char* Name;         // the caption in the main dialog's list; "" ends the table
  void (*Step)();
  WORD (*Start)();          // the timer interval in ms; 0: the pattern cannot run
  void (*Stop)();
  void (*Option)(HWND owner);  // may be absent
};

extern const PatternEntry PatternTable[];
// The table the scheduler runs: PatternTable, unless a test puts a table of its own here.
extern const PatternEntry* ActivePatterns;
extern SHORT PatternCount;
extern SHORT CurrentPattern;
extern SHORT TimerId;

// PatternTable, no pattern running, no timer, not counted yet: as before start-up.
void ResetScheduler();
// Counts the rows before the end row (start-up does this once).
SHORT CountPatterns();
// 1 when done, 0 when it failed; 0 as the number stops whatever runs.
int SelectPattern(SHORT number);
