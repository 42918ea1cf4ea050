// The dialog manager: modal dialogs built from templates, from creation through the modal
// loop to destruction, and their painting. Controls, placement, focus, the user's input, the
// item calls and the colour chooser have files of their own beside this one.
// Invariant: every open dialog has a live model reachable from its window, listed innermost
// last in OpenDialogs(); its owner is disabled while it is up; the focus is on a control of
// the innermost dialog or on nothing.
#include "win/dialogs/dialog_manager.h"

#include "win/messages/queue_internal.h"
#include "win/windows/window_internal.h"

#include <algorithm>
#include <memory>

namespace win {

using namespace dialogs;

namespace {

const DialogTemplate* FindTemplate(const char* name) {
  const ProgramResources* res = CurrentProgramResources();
  if (!res || !res->FindDialog || !name) return nullptr;
  return static_cast<const DialogTemplate*>(res->FindDialog(name));
}

COLORREF PixelColor(HBITMAP bitmap, int x, int y) {
  BitmapObject* b = Handles().Find<BitmapObject>(bitmap, ObjectKind::Bitmap);
  if (!b || !b->image.Contains(x, y)) return RGB(255, 255, 255);
  return ColorOf(b->image.At(x, y));
}

void PaintBackground(HWND dialog, DialogModel& d) {
  RECT rc;
  GetClientRect(dialog, &rc);
  int width = std::max<int>(1, rc.right), height = std::max<int>(1, rc.bottom);
  HDC mem = CreateCompatibleDC(HDC());
  HBITMAP bitmap = CreateCompatibleBitmap(mem, width, height);
  HBITMAP kept = SelectObject(mem, bitmap);
  if (!SendMessage(dialog, WM_ERASEBKGND, DcAsWParam(mem), 0))
    FillRect(mem, &rc, HBRUSH(GetStockObject(WHITE_BRUSH)));
  d.background = PixelColor(bitmap, width / 2, height / 2);
  SelectObject(mem, kept);
  DeleteObject(bitmap);
  DeleteDC(mem);
}

void PaintControl(HWND dialog, HWND control, ControlModel& c) {
  HDC dc = GetDC(control);
  LRESULT result = SendMessage(dialog, WM_CTLCOLOR, DcAsWParam(dc),
                               MakeControlLParam(control, CtlColorKind(c.kind)));
  DcObject* state = Handles().Find<DcObject>(dc, ObjectKind::DC);
  BrushObject* brush =
      result ? Handles().Find<BrushObject>(BrushFromResult(static_cast<BOOL>(result)), ObjectKind::Brush)
             : nullptr;
  c.hasBrush = brush != nullptr;
  c.textColor = brush && state ? state->textColor : RGB(0, 0, 0);
  c.backColor = brush && state ? state->bkColor : RGB(255, 255, 255);
  c.brushColor = brush ? brush->color : RGB(255, 255, 255);
  ReleaseDC(control, dc);
}

// One modal dialog from creation to destruction. The owner is disabled while it lives.
class ModalDialog {
 public:
  ModalDialog(const DialogTemplate& t, DLGPROC proc, HWND owner) {
    model_.source = &t;
    model_.proc = proc;
    model_.owner = owner;
    RECT rc = DialogWindowRect(t, owner);
    window_ = CreateWindow(kDialogClass, t.Caption, t.Style & ~WS_VISIBLE, rc.left, rc.top,
                           rc.right - rc.left, rc.bottom - rc.top, owner, HMENU(),
                           GetProgramInstance(), nullptr);
    WindowObject* w = FindWindow(window_);
    if (!w) return;
    w->proc = DialogWindowProc;
    w->extra = &model_;
    for (int i = 0; i < t.ItemCount; ++i) AddControl(t.Items[i]);
    Manager().open.push_back(window_);
    model_.ownerWasEnabled = owner && IsWindowEnabled(owner);
    if (model_.ownerWasEnabled) EnableWindow(owner, FALSE);
  }

  ~ModalDialog() {
    for (auto& c : controls_)
      if (c->icon) DestroyIcon(c->icon);
    std::erase(Manager().open, window_);
  }

  ModalDialog(const ModalDialog&) = delete;
  ModalDialog& operator=(const ModalDialog&) = delete;

  bool Made() const { return FindWindow(window_) != nullptr; }

  int Run() {
    HWND first = FirstTabStop(model_);
    if (SendMessage(window_, WM_INITDIALOG, first.value, 0) && first && !model_.ended) SetFocus(first);
    if (!model_.ended && IsWindow(window_)) {
      ShowWindow(window_, SW_SHOW);
      PaintDialog(window_);
      if (IsWindow(window_)) CurrentBackend().DialogOpened(window_);
    }
    bool gaveUp = RunModalLoop([this] { return model_.ended || !IsWindow(window_); }) < 0;
    int result = gaveUp && !model_.ended ? -1 : model_.result;
    Close();
    return result;
  }

 private:
  void AddControl(const DialogItemTemplate& item) {
    auto c = std::make_unique<ControlModel>();
    c->kind = item.Kind;
    c->style = item.Style;
    c->rect = RECT{ToPixelsX(item.X), ToPixelsY(item.Y), ToPixelsX(item.X + item.Width),
                   ToPixelsY(item.Y + item.Height)};
    bool icon = item.Kind == ControlClass::Static && (item.Style & SS_TYPEMASK) == SS_ICON;
    HWND h = CreateWindow(ClassName(item.Kind), icon ? "" : item.Text,
                          WS_CHILD | WS_VISIBLE | item.Style, c->rect.left, c->rect.top,
                          c->rect.right - c->rect.left, c->rect.bottom - c->rect.top, window_,
                          HMENU(), GetProgramInstance(), nullptr);
    WindowObject* w = FindWindow(h);
    if (!w) return;
    w->id = item.Id;
    w->extra = c.get();
    if (icon) c->icon = LoadIcon(GetProgramInstance(), item.Text);
    model_.controls.push_back(h);
    controls_.push_back(std::move(c));
  }

  // Windows' order: the owner is enabled again, the focus leaves the dialog (an edit field
  // that held it hears EN_KILLFOCUS), the dialog is hidden, then destroyed.
  void Close() {
    if (model_.ownerWasEnabled && IsWindow(model_.owner)) EnableWindow(model_.owner, TRUE);
    if (IsWindow(window_)) {
      if (Manager().focus && FindWindow(Manager().focus) &&
          FindWindow(Manager().focus)->parent == window_)
        SetFocus(HWND());
      CurrentBackend().DialogClosing(window_);
    }
    if (IsWindow(window_)) ShowWindow(window_, SW_HIDE);
    if (IsWindow(window_)) DestroyWindow(window_);
    // The focus goes back to the dialog this one was opened from, where it was.
    std::erase(Manager().open, window_);
    if (!Manager().open.empty())
      if (DialogModel* outer = FindDialog(Manager().open.back())) Manager().focus = outer->focus;
  }

  DialogModel model_;
  std::vector<std::unique_ptr<ControlModel>> controls_;
  HWND window_;
};

}  // namespace

namespace dialogs {

ManagerState& Manager() {
  // Never destroyed: a shut-down run from an exit handler comes after static destruction.
  static ManagerState& state = *new ManagerState;
  return state;
}

// What the dialog window does with a message its procedure leaves (answers FALSE to).
LRESULT DialogWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogModel* d = FindDialog(hwnd);
  if (!d || !d->proc) return DefWindowProc(hwnd, message, wParam, lParam);
  BOOL handled = d->proc(hwnd, message, wParam, lParam);
  if (message == WM_CTLCOLOR || message == WM_INITDIALOG) return handled;
  if (handled) return handled;
  switch (message) {
    case WM_CLOSE: PressCommand(hwnd, IDCANCEL); return 0;
    default: return 0;
  }
}

}  // namespace dialogs

DialogModel* FindDialog(HWND dialog) {
  WindowObject* w = FindWindow(dialog);
  return w && w->proc == DialogWindowProc ? static_cast<DialogModel*>(w->extra) : nullptr;
}

const std::vector<HWND>& OpenDialogs() { return Manager().open; }

void ResetDialogs() { Manager() = ManagerState{}; }

void PaintDialog(HWND dialog) {
  DialogModel* d = FindDialog(dialog);
  if (!d) return;
  PaintBackground(dialog, *d);
  std::vector<HWND> controls = d->controls;
  for (HWND c : controls)
    if (ControlModel* m = FindControl(c)) PaintControl(dialog, c, *m);
  Changed(dialog);
}

}  // namespace win

using namespace win;
using namespace win::dialogs;

int DialogBox(HINSTANCE, const char* templateName, HWND owner, DLGPROC proc) {
  const DialogTemplate* t = HasBackend() && proc ? FindTemplate(templateName) : nullptr;
  if (!t) return -1;
  EnsureClasses();
  ModalDialog dialog(*t, proc, owner);
  if (!dialog.Made()) return -1;
  return dialog.Run();
}

BOOL EndDialog(HWND dialog, int result) {
  DialogModel* d = FindDialog(dialog);
  if (!d) return FALSE;
  d->ended = true;
  d->result = result;
  WakeQueue();
  return TRUE;
}
