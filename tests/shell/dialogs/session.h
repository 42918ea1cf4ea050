// A program session with its dialogs, driven as a user drives them: start-up on a headless
// desktop, the icon opened, and a script of clicks and keys run inside the modal loops. A
// dialog left open at the end of a script is closed with a failure, so a broken test fails
// instead of stepping forever.
#pragma once

#include "support/program.h"
#include "win/dialogs/dialog_internal.h"
#include "win/headless/user.h"
#include "win/messages/queue_internal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace dialogtest {

namespace user = win::user;

// Schedules each action at its time (virtual ms from now), then opens the icon and runs the
// program until `runMs` have passed. Times are kept off the 50 and 100 ms timer grid.
inline void OpenIconAndRun(std::vector<std::pair<std::uint64_t, std::function<void()>>> script,
                           std::uint64_t runMs = 2000) {
  for (auto& [at, action] : script) win::headless::At(at, std::move(action));
  win::headless::At(runMs - 1, [] {
    if (user::OpenDialogCount() == 0) return;
    ADD_FAILURE() << user::OpenDialogCount() << " dialog(s) left open by the script";
    for (HWND d : win::OpenDialogs()) EndDialog(d, -1);
  });
  SendMessage(MainWindow, WM_QUERYOPEN, 0, 0);
  win::headless::RunFor(runMs);
}

inline std::string Caption(HWND dialog) {
  char text[64];
  GetWindowText(dialog, text, sizeof text);
  return text;
}

inline bool RegionHolds(HRGN rgn, const RECT& rc) {
  return RectInRegion(rgn, &rc) && PtInRegion(rgn, rc.left, rc.top) &&
         PtInRegion(rgn, rc.right - 1, rc.bottom - 1);
}

}  // namespace dialogtest
