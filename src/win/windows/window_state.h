// What the window manager's own files share: the classes, the stack of top-level windows
// and the desktop's covered and invalid areas. Not seen outside window*.cpp.
#pragma once

#include "win/drawing/objects.h"

#include <vector>

namespace win::windows {

struct WindowState {
  std::vector<WindowClass> classes;
  std::vector<HWND> topLevel;
  HWND desktop;
  bool uncoveredValid = false;  // the uncovered desktop's bands (window_cover.cpp) are built
  Region invalid;  // the desktop's area waiting for its background
  std::vector<HWND> enumSpare;  // memory for EnumWindows' copy of the stack, between calls
};

WindowState& State();
WindowClass* FindClass(const char* name);
// How far the client area lies inside the window's rectangle (window_frame.cpp).
RECT InsetsOf(const WindowObject& w);

}  // namespace win::windows
