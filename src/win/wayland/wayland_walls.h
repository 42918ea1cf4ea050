// Other programs' windows as walls: what the compositor's window source tells, turned into
// the layer's window reports (win/desktop_events.h). The program's own windows (its dialogs
// and boxes, which Qt shows) are told apart by their titles, among the windows of this
// process where the compositor tells whose a window is, and only placed, never walls.
#pragma once

#include "win/types.h"
#include "win/wayland/compositor_windows.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace win::wayland {

class Walls {
 public:
  // `source` may be null: then there are no walls.
  explicit Walls(std::unique_ptr<WindowSource> source) : source_(std::move(source)) {}
  // Hears of an own window that the compositor shows no longer while it is the program's to
  // show (minimised through the compositor's own decoration).
  std::function<void(HWND)> onOwnHidden;
  int Fd() const { return source_ ? source_->Fd() : -1; }
  // The outputs' work areas as the source tells them; empty when it tells none.
  const std::vector<RECT>& WorkAreas() const;
  // Reads what the source has, and reports what changed. The source's rectangles are the
  // desktop's already (from the top-left of the outputs' union). `own`: the program's
  // top-level window a compositor window of this title is, or none.
  void Read(const std::function<HWND(const std::string& title)>& own);
  // Reports the list as it stands again (after the desktop moved in the layout).
  void Sync(const std::function<HWND(const std::string& title)>& own);

 private:
  std::unique_ptr<WindowSource> source_;
  std::map<std::uint64_t, HWND> walls_;  // by the compositor's window id
  std::map<std::uint64_t, RECT> placed_;  // own windows, as last placed while shown
};

}  // namespace win::wayland
