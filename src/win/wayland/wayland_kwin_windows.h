// The window source of KDE's KWin, which tells window places to its scripts only: a script of
// ours, loaded through KWin's /Scripting on the session bus, reports every window and every
// output's work area to an object of ours on the bus whenever one changes.
#pragma once

#include "win/wayland/compositor_windows.h"

#include <string>
#include <string_view>
#include <vector>

namespace win::wayland {

// Null, with the reason in `why`, where no KWin is on the session bus or it would not run the
// script (a session that allows no scripts).
std::unique_ptr<WindowSource> OpenKWinWindows(std::string& why);

// The windows and work areas of one report of the script (its JSON), bottom first, in the
// desktop's coordinates (origin at the top-left of the outputs' union). False when the
// report is malformed.
bool KWinWindowsFromReport(std::string_view json, std::vector<CompositorWindow>& windows,
                           std::vector<RECT>& areas, std::string& why);

}  // namespace win::wayland
