// Message boxes and beeps: a box is a top-level window of the layer while the backend's own
// box is up, so it counts as a visible window (in the window region, over the desktop) like
// any other, and the modal loop keeps the program's timers running under it.
#include "win/backend.h"
#include "win/dialogs/dialog_internal.h"
#include "win/messages/queue_internal.h"
#include "win/windows/window_internal.h"

namespace win {
namespace {

LRESULT MessageBoxWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, message, wParam, lParam);
}

constexpr const char* kMessageBoxClass = "#32770";
// The layer's own size of a message box; a backend that shows a box of its own moves the
// window to where that box is.
constexpr int kMessageBoxWidth = 300;
constexpr int kMessageBoxHeight = 120;

}  // namespace

void RegisterMessageBoxClass() {
  WNDCLASS wc;
  wc.lpfnWndProc = MessageBoxWindowProc;
  wc.lpszClassName = kMessageBoxClass;
  wc.hbrBackground = HBRUSH(GetStockObject(LTGRAY_BRUSH));
  RegisterClass(&wc);
}

int DismissedAnswer(UINT flags) { return (flags & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL; }

}  // namespace win

using namespace win;

int MessageBox(HWND owner, const char* text, const char* caption, UINT flags) {
  if (!HasBackend()) return 0;
  RECT rc = CentredOnScreen(kMessageBoxWidth, kMessageBoxHeight);
  HWND box = CreateWindow(kMessageBoxClass, caption ? caption : "", WS_POPUP | WS_CAPTION, rc.left,
                          rc.top, rc.right - rc.left, rc.bottom - rc.top, owner, HMENU(),
                          GetProgramInstance(), nullptr);
  ShowWindow(box, SW_SHOW);
  bool done = false;
  int answer = 0;
  CurrentBackend().ShowMessageBox(box, text ? text : "", caption ? caption : "", flags,
                                  [&](int chosen) {
                                    done = true;
                                    answer = chosen;
                                    WakeQueue();
                                  });
  if (RunModalLoop([&] { return done; }) < 0 && !done) {
    // The loop gave up (the program is quitting): the box counts as closed.
    answer = DismissedAnswer(flags);
  }
  DestroyWindow(box);
  return answer;
}

BOOL MessageBeep(UINT type) {
  if (!HasBackend()) return FALSE;
  CurrentBackend().Beep(type);
  return TRUE;
}
