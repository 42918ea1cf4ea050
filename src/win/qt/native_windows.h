// What the Qt windows need of the window system below them: the register of the program's
// own native windows (a dialog's, a message box's, a chooser's), so that the backend tells
// them from other programs' windows.
#pragma once

#include "win/types.h"

#include <cstdint>

namespace win::qt {

class NativeWindows {
 public:
  virtual ~NativeWindows() = default;
  // The native window `id` (Qt's winId) is the program's, standing for the layer's `hwnd`.
  virtual void AddOwnWindow(std::uint32_t id, HWND hwnd) = 0;
  virtual void RemoveOwnWindow(std::uint32_t id) = 0;
};

}  // namespace win::qt
