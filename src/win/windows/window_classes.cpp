// Window classes: registered by name, found without regard to ASCII case.
#include "win/text.h"
#include "win/windows/window_state.h"

namespace win::windows {

// Keeps the registered window classes in WindowState's list, searched in order by name. The
// pointer FindClass returns leads into that list, so it holds only until a class is added or
// removed.
WindowClass* FindClass(const char* name) {
  if (!name) return nullptr;
  for (auto& c : State().classes)
    if (EqualsIgnoringAsciiCase(c.name, name)) return &c;
  return nullptr;
}

}  // namespace win::windows

using namespace win;
using namespace win::windows;

BOOL RegisterClass(const WNDCLASS* wc) {
  // Refusing a null procedure here lets CreateWindow call the class's procedure without a check.
  if (!wc || !wc->lpszClassName || !wc->lpfnWndProc || FindClass(wc->lpszClassName)) return FALSE;
  State().classes.push_back(WindowClass{wc->lpszClassName, wc->style, wc->lpfnWndProc,
                                        wc->hInstance, wc->hIcon, wc->hCursor, wc->hbrBackground});
  return TRUE;
}

BOOL UnregisterClass(const char* className, HINSTANCE) {
  auto& classes = State().classes;
  const char* name = className ? className : "";
  for (auto it = classes.begin(); it != classes.end(); ++it) {
    if (EqualsIgnoringAsciiCase(it->name, name)) {
      for (HWND h : State().topLevel) {
        WindowObject* w = FindWindow(h);
        // A class stays registered while a top-level window still uses it.
        if (w && EqualsIgnoringAsciiCase(w->className, name)) return FALSE;
      }
      // Invalidates the iterator, so the loop must end here.
      classes.erase(it);
      return TRUE;
    }
  }
  return FALSE;
}
