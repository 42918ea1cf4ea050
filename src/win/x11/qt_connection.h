// Qt's own X connection: whether it still holds, and what of the root's news it hears.
#pragma once

namespace win::x11 {

// Whether the X connection Qt holds for the program has broken.
bool QtConnectionBroken();

// Qt reads the work area again, with a round trip, at every change of the root's _NET_WORKAREA
// or _NET_CURRENT_DESKTOP: under a flood of changes its reads queue behind the flood, and its
// event handling never ends. From now on Qt hears at most one such change between two calls
// of AllowQtWorkAreaChange, and none once a termination signal is pending.
void CoalesceQtWorkAreaChanges();
void AllowQtWorkAreaChange();

// Qt selects the pointer's crossings on each root for its screens and does nothing with them
// (they reach none of its windows), yet each woke its reader thread and the program's wait.
// From now on Qt's connection hears no crossing on a root, also on screens Qt adds later.
void QuietQtRootCrossings();

}  // namespace win::x11
