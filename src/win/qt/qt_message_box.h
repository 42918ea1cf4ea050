// The program's message boxes on the real desktop, as Qt's: a box per MessageBox, its icon and
// buttons from the flags, its answer back to the shared modal loop.
#pragma once

#include "win/drawing/objects.h"
#include "win/qt/native_windows.h"

#include <QMessageBox>

#include <functional>
#include <map>
#include <string>

namespace win::qt {

class MessageBoxes {
 public:
  explicit MessageBoxes(NativeWindows& desktop) : desktop_(desktop) {}

  // Shows the box for the layer's window `box`, without blocking; `done` gets the answer.
  void Show(HWND box, const std::string& text, const std::string& caption, UINT flags,
            std::function<void(int)> done);
  bool Shows(HWND box) const { return boxes_.count(box) != 0; }
  void Forget(HWND box) { boxes_.erase(box); }
  // Every box goes; while the process ends they are only let go (Qt may be half torn down).
  void DropAll(bool processEnding) {
    if (!processEnding)
      for (auto& [hwnd, box] : boxes_) delete box;
    boxes_.clear();
  }

 private:
  NativeWindows& desktop_;
  std::map<HWND, QMessageBox*, HandleLess> boxes_;
};

}  // namespace win::qt
