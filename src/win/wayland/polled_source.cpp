/*
 * On news from the timer or the event socket, rereads the compositor's windows and work areas and
 * returns true only when either list differs from before; a failed look empties both.
 */
#include "win/wayland/polled_source.h"

#include "win/wayland/window_list.h"

#include <cerrno>
#include <cstdio>

namespace win::wayland {

bool PolledSource::LookAgain(bool news) {
  if (!news) return false;
  std::vector<CompositorWindow> before = windows_;
  std::vector<RECT> areasBefore = areas_;
  std::string why;
  if (!Refresh(why)) {
    Lost(why);
    windows_.clear();
    areas_.clear();
    // Otherwise an identical next reply would be taken as already read, leaving the lists empty.
    ForgetReply();
  } else {
    failing_ = false;
  }
  if (SameWindows(before, windows_) && areasBefore == areas_) return false;
  wakeup_.Changed();
  return true;
}

void PolledSource::Lost(const std::string& why) {
  if (!failing_) std::fprintf(stderr, "%s: %s; windows are not walls\n", program_invocation_short_name, why.c_str());
  failing_ = true;
}

bool PolledSource::Forget() {
  wakeup_.Close();
  CloseSockets();
  ForgetReply();
  pending_.clear();
  const bool had = !windows_.empty() || !areas_.empty();
  windows_.clear();
  areas_.clear();
  return had;
}

}  // namespace win::wayland
