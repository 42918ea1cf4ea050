// Message boxes, beeps, icons, the screen-saver switch, the random generator and the
// lifetime of the layer itself (the backend, its stock objects, a reset for tests).
#include "win/backend.h"
#include "win/dialog_internal.h"
#include "win/exposure.h"
#include "win/icon_image.h"
#include "win/objects.h"
#include "win/queue_internal.h"
#include "win/window_internal.h"

#include <memory>
#include <optional>

namespace win {

void CreateStockObjects();
void ResetStockObjects();
void ResetDialogs();

namespace {

struct LayerState {
  std::unique_ptr<Backend> backend;
  const ProgramResources* resources = nullptr;
  std::uint32_t randomState = 1;
  std::optional<long> fixedTimeOfDay;  // --seed: what every backend's clock says at start
};

LayerState& Layer() {
  static LayerState state;
  return state;
}

// A message box is a top-level window of its own while it is up: it counts as a visible
// window (in the window region, over the desktop) like any other.
LRESULT MessageBoxWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, message, wParam, lParam);
}

constexpr const char* kMessageBoxClass = "#32770";
// The layer's own size of a message box; a backend that shows a box of its own moves the
// window to where that box is.
constexpr int kMessageBoxWidth = 300;
constexpr int kMessageBoxHeight = 120;

}  // namespace

int DismissedAnswer(UINT flags) { return (flags & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL; }

Backend& CurrentBackend() { return *Layer().backend; }
const ProgramResources* CurrentProgramResources() { return Layer().resources; }
bool HasBackend() { return Layer().backend != nullptr; }

void InstallBackend(std::unique_ptr<Backend> backend) {
  Layer().backend = std::move(backend);
  CreateStockObjects();
  GetDesktopWindow();
  WNDCLASS wc;
  wc.lpfnWndProc = MessageBoxWindowProc;
  wc.lpszClassName = kMessageBoxClass;
  wc.hbrBackground = HBRUSH(GetStockObject(LTGRAY_BRUSH));
  RegisterClass(&wc);
}

void FixTimeOfDay(long seconds) { Layer().fixedTimeOfDay = seconds; }

void ResetLayer() {
  ResetQueue();
  ResetDialogs();
  ResetWindows();
  ResetExposure();
  ResetStockObjects();
  Handles().Clear();
  Layer().backend.reset();
  Layer().randomState = 1;
  Layer().fixedTimeOfDay.reset();
  ClearTerminationSignal();
}

}  // namespace win

using namespace win;

void SetProgramResources(const ProgramResources* resources) { Layer().resources = resources; }

HINSTANCE GetProgramInstance() { return HINSTANCE(Handle(1)); }

HICON LoadIcon(HINSTANCE, const char* name) {
  const ProgramResources* res = Layer().resources;
  if (!res || !res->FindIcon || !name) return HICON();
  const char* const* xpm = res->FindIcon(name);
  if (!xpm) return HICON();
  auto icon = std::make_unique<IconObject>();
  IconImage parsed;
  if (!ParseXpm(xpm, parsed)) return HICON();
  icon->image.width = parsed.width;
  icon->image.height = parsed.height;
  icon->image.pixels = std::move(parsed.argb);
  return HICON{Handles().Add(std::move(icon))};
}

BOOL DestroyIcon(HICON icon) {
  if (!Handles().Find<IconObject>(icon, ObjectKind::Icon)) return FALSE;
  return Handles().Free(icon) ? TRUE : FALSE;
}

HCURSOR LoadCursor(HINSTANCE, int) { return HCURSOR(); }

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

BOOL SystemParametersInfo(UINT action, UINT param, void* value, UINT) {
  if (!HasBackend()) return FALSE;
  switch (action) {
    case SPI_GETSCREENSAVEACTIVE:
      if (!value) return FALSE;
      *static_cast<BOOL*>(value) = CurrentBackend().ScreenSaverActive() ? TRUE : FALSE;
      return TRUE;
    case SPI_SETSCREENSAVEACTIVE:
      CurrentBackend().SetScreenSaverActive(param != 0);
      return TRUE;
    default:
      return FALSE;
  }
}

// The classic C library generator: the same seed gives the same draws everywhere.
void SeedRandom(UINT seed) { Layer().randomState = seed; }

int Random() {
  std::uint32_t& s = Layer().randomState;
  s = s * 214013u + 2531011u;
  return static_cast<int>((s >> 16) & 0x7FFF);
}

long GetTimeOfDaySeconds() {
  if (Layer().fixedTimeOfDay) return *Layer().fixedTimeOfDay;
  return HasBackend() ? CurrentBackend().TimeOfDaySeconds() : 0;
}
