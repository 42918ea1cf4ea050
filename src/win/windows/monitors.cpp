// The monitors as the program sees them: a handle is the monitor's place in the backend's
// list, left to right, good while the monitors stay as they are.
#include "win/backend.h"
#include "win/win.h"

#include <cstdint>

namespace {

std::intptr_t IndexOf(HMONITOR monitor) { return std::intptr_t(monitor.value) - 1; }

}  // namespace

BOOL EnumDisplayMonitors(HDC, const RECT*, MONITORENUMPROC callback, LPARAM data) {
  if (!callback) return FALSE;
  const std::vector<win::Backend::Monitor> monitors = win::CurrentBackend().Monitors();
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    RECT area = monitors[i].area;
    HMONITOR monitor(std::uint32_t(i + 1));
    if (!callback(monitor, HDC(), &area, data)) break;
  }
  return TRUE;
}

BOOL GetMonitorInfo(HMONITOR monitor, MONITORINFO* info) {
  const std::vector<win::Backend::Monitor> monitors = win::CurrentBackend().Monitors();
  std::intptr_t i = IndexOf(monitor);
  if (!info || i < 0 || i >= std::intptr_t(monitors.size())) return FALSE;
  info->rcMonitor = monitors[std::size_t(i)].area;
  info->rcWork = monitors[std::size_t(i)].work;
  info->dwFlags = monitors[std::size_t(i)].primary ? MONITORINFOF_PRIMARY : 0;
  return TRUE;
}
