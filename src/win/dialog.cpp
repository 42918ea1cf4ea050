// The dialog manager: modal dialogs built from templates, their controls as child windows,
// the keyboard interface, the input focus and the colour chooser.
// Invariant: every open dialog has a live model reachable from its window, listed innermost
// last in OpenDialogs(); its owner is disabled while it is up; the focus is on a control of
// the innermost dialog or on nothing.
#include "win/dialog_internal.h"

#include "win/backend.h"
#include "win/queue_internal.h"
#include "win/window_internal.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace win {

namespace {

// Builds a modal dialog from a template and runs it: DialogBox creates a hidden window with a
// child per item, sends WM_INITDIALOG, shows and paints the result, then blocks in RunModalLoop
// until EndDialog marks the model ended or the window is gone. The backend feeds the user's
// actions in through the User* functions, which update the control models and send WM_COMMAND to
// the dialog's procedure. Models hang on their windows' extra pointers, and the manager state
// holds the stack of open dialogs and the one focus. ChooseColor uses the same modal loop round a
// chooser that the backend draws.
constexpr const char* kDialogClass = "#32770";
constexpr const char* kColorChooserCaption = "色の設定";
constexpr int kColorChooserWidth = 300;
constexpr int kColorChooserHeight = 330;

struct ManagerState {
  std::vector<HWND> open;
  HWND focus;
};

ManagerState& Manager() {
  static ManagerState state;
  return state;
}

const char* ClassName(ControlClass kind) {
  switch (kind) {
    case ControlClass::Button: return "Button";
    case ControlClass::Edit: return "Edit";
    case ControlClass::Static: return "Static";
    case ControlClass::ListBox: return "ListBox";
    case ControlClass::ComboBox: return "ComboBox";
  }
  return "Static";
}

// Horizontal dialog units are quarters of the base unit, vertical ones eighths. The product comes
// before the division so that only the final fraction is cut: with a base unit of 7, 10 units
// would give 70 / 4 = 17.
int ToPixelsX(int units) { return units * DialogBaseUnitX / 4; }
int ToPixelsY(int units) { return units * DialogBaseUnitY / 8; }

// Win16 index parameters are signed words: (WPARAM)-1 means "none".
int IndexParam(WPARAM wParam) { return static_cast<int>(static_cast<std::intptr_t>(wParam)); }

LRESULT ControlWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DialogWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Asks the backend to bring its native mirror up to date after a model or title has changed;
// without a backend there is no mirror to tell.
void Changed(HWND hwnd) {
  if (HasBackend()) CurrentBackend().WindowChanged(hwnd);
}

// The button type is a number kept in the low style bits, not a set of flags, so it is masked out
// and compared whole.
bool IsPushButton(const ControlModel& c) {
  DWORD type = c.style & BS_TYPEMASK;
  return c.kind == ControlClass::Button && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON);
}

bool IsCheckBox(const ControlModel& c) {
  DWORD type = c.style & BS_TYPEMASK;
  return c.kind == ControlClass::Button && (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX);
}

// The test for user input on a shown dialog. Unlike IsTabStop it asks about visibility on the
// screen, so the controls of a hidden dialog refuse input.
bool TakesInput(HWND hwnd) { return IsWindowEnabled(hwnd) && IsWindowVisible(hwnd); }

// Sends at once, not through the queue, so the program's handler has run by the time this returns
// and may have moved the focus, refilled a list or destroyed windows. Callers that go on
// afterwards must look their windows up again.
void Notify(HWND control, WORD code) {
  WindowObject* w = FindWindow(control);
  if (!w) return;
  SendMessage(w->parent, WM_COMMAND, static_cast<WPARAM>(w->id), MakeControlLParam(control, code));
}

// The notification a control sends when it loses or gains the focus; 0xFFFF for none (buttons
// and statics tell nothing, as Windows 3.1 buttons did not).
WORD FocusNotification(const ControlModel& c, bool gained) {
  switch (c.kind) {
    case ControlClass::Edit: return gained ? EN_SETFOCUS : EN_KILLFOCUS;
    case ControlClass::ListBox:
      if (!(c.style & LBS_NOTIFY)) return 0xFFFF;
      return gained ? LBN_SETFOCUS : LBN_KILLFOCUS;
    case ControlClass::ComboBox: return gained ? CBN_SETFOCUS : CBN_KILLFOCUS;
    default: return 0xFFFF;
  }
}

// Runs before each dialog, so the classes are there again after a layer reset too. The dialog's
// own class is not among them: ModalDialog puts DialogWindowProc on its window by hand.
void EnsureClasses() {
  for (ControlClass kind : {ControlClass::Button, ControlClass::Edit, ControlClass::Static,
                            ControlClass::ListBox, ControlClass::ComboBox}) {
    WNDCLASS wc;
    wc.lpfnWndProc = ControlWindowProc;
    wc.lpszClassName = ClassName(kind);
    RegisterClass(&wc);  // already there after the first dialog
  }
}

// Null when the program has no resources, no dialog lookup or gives no name; DialogBox then
// answers -1.
const DialogTemplate* FindTemplate(const char* name) {
  const ProgramResources* res = CurrentProgramResources();
  if (!res || !res->FindDialog || !name) return nullptr;
  return static_cast<const DialogTemplate*>(res->FindDialog(name));
}

// A template's position is relative to the owner's client area; an owner that shows no
// client area (none, hidden or iconic) leaves it relative to the screen.
POINT ReferencePoint(HWND owner) {
  WindowObject* w = FindWindow(owner);
  if (!w || w->desktop || !IsWindowVisible(owner) || w->minimized) return POINT{0, 0};
  RECT rc = ScreenRectOf(*w);
  POINT o = ClientOrigin(*w);
  return POINT{rc.left + o.x, rc.top + o.y};
}

}  // namespace

// Keeps a window of the given size inside the screen, as Windows moves a dialog that would
// stick out.
RECT KeepOnScreen(RECT rc) {
  // The right and bottom edges are corrected first, the left and top last, so a window larger than
  // the screen keeps its top left corner in view. On a screen 640 wide, a window from 600 to 1300
  // first gets dx = -660, which would put its left edge at -60; dx then becomes -600 and the
  // window spans 0 to 700.
  RECT screen = CurrentBackend().ScreenRect();
  int dx = 0, dy = 0;
  if (rc.right > screen.right) dx = screen.right - rc.right;
  if (rc.left + dx < screen.left) dx = screen.left - rc.left;
  if (rc.bottom > screen.bottom) dy = screen.bottom - rc.bottom;
  if (rc.top + dy < screen.top) dy = screen.top - rc.top;
  OffsetRect(&rc, dx, dy);
  return rc;
}

// Relies on the screen starting at 0, 0, so that right and bottom are its size: a width of 300 on
// 640 starts at 170. A window too large gets a negative offset, which KeepOnScreen turns back to
// 0.
RECT CentredOnScreen(int width, int height) {
  RECT screen = CurrentBackend().ScreenRect();
  RECT rc{0, 0, width, height};
  OffsetRect(&rc, (screen.right - width) / 2, (screen.bottom - height) / 2);
  return KeepOnScreen(rc);
}

// The template's position and size describe the client area. The frame is added outside it, so the
// controls keep their room whatever the style, and it is the whole window that must fit on the
// screen.
RECT DialogWindowRect(const DialogTemplate& t, HWND owner) {
  POINT ref = ReferencePoint(owner);
  RECT client{ref.x + ToPixelsX(t.X), ref.y + ToPixelsY(t.Y), 0, 0};
  client.right = client.left + ToPixelsX(t.Width);
  client.bottom = client.top + ToPixelsY(t.Height);
  RECT in = FrameInsets(t.Style);
  return KeepOnScreen(RECT{client.left - in.left, client.top - in.top, client.right + in.right,
                           client.bottom + in.bottom});
}

namespace {

// A control the focus can reach by Tab: its own flags, since before the dialog is shown
// none of its controls counts as visible on the screen.
bool IsTabStop(HWND control) {
  WindowObject* w = FindWindow(control);
  return w && (w->style & WS_TABSTOP) && w->visible && w->enabled;
}

// Goes by template order, the order in which AddControl listed the controls. A null handle means
// that no control can take the focus.
HWND FirstTabStop(const DialogModel& d) {
  for (HWND c : d.controls)
    if (IsTabStop(c)) return c;
  return HWND();
}

// Walks the controls in a ring. The last step comes back to the start, so a lone tab stop finds
// itself; null means there is none at all.
HWND NextTabStop(const DialogModel& d, HWND from, bool backwards) {
  const auto& v = d.controls;
  int n = static_cast<int>(v.size());
  if (n == 0) return HWND();
  auto it = std::find(v.begin(), v.end(), from);
  // With no known start, the walk begins one place before the end it should reach first: forwards
  // from n - 1, so the first step lands on 0, and backwards from 0, so it lands on n - 1.
  int start = it == v.end() ? (backwards ? 0 : n - 1) : static_cast<int>(it - v.begin());
  for (int step = 1; step <= n; ++step) {
    // The remainder of a negative number is negative in C++, hence the added n. Going back from 0
    // among 4 controls: -1 % 4 = -1, plus 4 is 3, the last control.
    int i = ((start + (backwards ? -step : step)) % n + n) % n;
    if (IsTabStop(v[i])) return v[i];
  }
  return HWND();
}

// The id Enter presses: the default push button's, else IDOK.
int DefaultId(const DialogModel& d) {
  for (HWND c : d.controls) {
    ControlModel* m = FindControl(c);
    if (m && m->kind == ControlClass::Button && (m->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
      return FindWindow(c)->id;
  }
  return IDOK;
}

// Enter, Escape and an unanswered WM_CLOSE come here. A disabled button stops the command with a
// beep, but a missing one does not: the dialog still hears the id, with a null control handle, so
// Escape works in a dialog without a Cancel button.
void PressCommand(HWND dialog, int id) {
  HWND button = GetDlgItem(dialog, id);
  if (button && !IsWindowEnabled(button)) {
    MessageBeep(0);
    return;
  }
  SendMessage(dialog, WM_COMMAND, static_cast<WPARAM>(id), MakeControlLParam(button, BN_CLICKED));
}

// Sorted insertion needs a list that is already in order, and compares bytes, not letters of a
// language. Equal items go after those already there; null text becomes an empty item.
void AddItem(ControlModel& c, const char* text, bool sorted) {
  std::string item = text ? text : "";
  auto at = sorted ? std::upper_bound(c.items.begin(), c.items.end(), item) : c.items.end();
  c.items.insert(at, item);
}

// Finds the new item's index by searching again: after the insertion, upper_bound points just past
// the last equal item, which is the new one. Adding "b" to a, b, b gives a, b, b, b; the search
// returns 4 and the answer is 3.
LRESULT AddItemResult(ControlModel& c, const char* text, bool sorted) {
  AddItem(c, text, sorted);
  std::string item = text ? text : "";
  if (!sorted) return static_cast<LRESULT>(c.items.size() - 1);
  auto at = std::upper_bound(c.items.begin(), c.items.end(), item);
  return static_cast<LRESULT>(at - c.items.begin() - 1);
}

// An index outside the list, -1 included, clears the selection and answers -1. A combo box also
// carries the chosen text as its window text. No notification goes out from here; UserSelectItem
// adds it when the choice is the user's.
LRESULT SetSelection(HWND hwnd, ControlModel& c, WPARAM wParam) {
  int index = IndexParam(wParam);
  bool valid = index >= 0 && index < static_cast<int>(c.items.size());
  c.selection = valid ? index : -1;
  if (c.kind == ControlClass::ComboBox)
    if (WindowObject* w = FindWindow(hwnd)) w->title = valid ? c.items[index] : "";
  Changed(hwnd);
  return valid ? index : -1;
}

// The message carries no buffer size, so the caller must provide room for the text and its final
// zero: a four-byte item writes five bytes and answers 4.
LRESULT CopyItem(const ControlModel& c, WPARAM wParam, LPARAM lParam) {
  int index = IndexParam(wParam);
  if (index < 0 || index >= static_cast<int>(c.items.size()) || !lParam) return -1;
  const std::string& item = c.items[index];
  std::memcpy(reinterpret_cast<char*>(lParam), item.c_str(), item.size() + 1);
  return static_cast<LRESULT>(item.size());
}

// While CreateWindow runs, the model is not attached yet, so those messages take the default path.
// Changes made by message update the model and the native mirror but send the parent nothing.
LRESULT ControlWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  ControlModel* c = FindControl(hwnd);
  if (!c) return DefWindowProc(hwnd, message, wParam, lParam);
  switch (message) {
    case BM_GETCHECK: return c->check;
    case BM_SETCHECK: c->check = static_cast<UINT>(wParam); Changed(hwnd); return 0;
    case LB_ADDSTRING:
    case CB_ADDSTRING: {
      bool sorted = (message == LB_ADDSTRING && (c->style & LBS_SORT)) ||
                    (message == CB_ADDSTRING && (c->style & CBS_SORT));
      LRESULT index = AddItemResult(*c, reinterpret_cast<const char*>(lParam), sorted);
      Changed(hwnd);
      return index;
    }
    case LB_RESETCONTENT:
    case CB_RESETCONTENT: c->items.clear(); c->selection = -1; Changed(hwnd); return 0;
    case LB_SETCURSEL:
    case CB_SETCURSEL: return SetSelection(hwnd, *c, wParam);
    case LB_GETCURSEL:
    case CB_GETCURSEL: return c->selection;
    case LB_GETCOUNT:
    case CB_GETCOUNT: return static_cast<LRESULT>(c->items.size());
    case LB_GETTEXT:
    case CB_GETLBTEXT: return CopyItem(*c, wParam, lParam);
    default: return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

// What the dialog window does with a message its procedure leaves (answers FALSE to).
LRESULT DialogWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogModel* d = FindDialog(hwnd);
  if (!d || !d->proc) return DefWindowProc(hwnd, message, wParam, lParam);
  // The program's procedure may call EndDialog or destroy the window here. The model outlives
  // both, since it belongs to the ModalDialog whose Run is still on the stack.
  BOOL handled = d->proc(hwnd, message, wParam, lParam);
  // For these two the answer is a value, not a mark of handling: PaintControl reads a brush from
  // it, and Run reads whether to place the focus.
  if (message == WM_CTLCOLOR || message == WM_INITDIALOG) return handled;
  if (handled) return handled;
  switch (message) {
    // An unanswered close becomes the Cancel command, so the dialog ends only if its procedure
    // calls EndDialog for IDCANCEL.
    case WM_CLOSE: PressCommand(hwnd, IDCANCEL); return 0;
    default: return 0;
  }
}

COLORREF PixelColor(HBITMAP bitmap, int x, int y) {
  BitmapObject* b = Handles().Find<BitmapObject>(bitmap, ObjectKind::Bitmap);
  if (!b || !b->image.Contains(x, y)) return RGB(255, 255, 255);
  return ColorOf(b->image.At(x, y));
}

// Lets the program erase into a bitmap off the screen and keeps the one colour found in the
// middle, so a pattern or gradient is reduced to that pixel. For a client area of 200 by 100 it is
// the pixel at 100, 50. White stands in when the procedure does not erase.
void PaintBackground(HWND dialog, DialogModel& d) {
  RECT rc;
  GetClientRect(dialog, &rc);
  // An empty client area still gets a bitmap of one pixel, so there is something to sample.
  int width = std::max<int>(1, rc.right), height = std::max<int>(1, rc.bottom);
  HDC mem = CreateCompatibleDC(HDC());
  HBITMAP bitmap = CreateCompatibleBitmap(mem, width, height);
  HBITMAP kept = SelectObject(mem, bitmap);
  if (!SendMessage(dialog, WM_ERASEBKGND, DcAsWParam(mem), 0))
    FillRect(mem, &rc, HBRUSH(GetStockObject(WHITE_BRUSH)));
  d.background = PixelColor(bitmap, width / 2, height / 2);
  // The bitmap must leave the device context before it is deleted, as GDI does not delete a
  // selected bitmap.
  SelectObject(mem, kept);
  DeleteObject(bitmap);
  DeleteDC(mem);
}

// Asks the dialog for the control's colours with WM_CTLCOLOR. The procedure sets text and
// background colours on the device context and returns a brush; without a brush those settings are
// ignored and the control is black on white.
void PaintControl(HWND dialog, HWND control, ControlModel& c) {
  HDC dc = GetDC(control);
  LRESULT result = SendMessage(dialog, WM_CTLCOLOR, DcAsWParam(dc),
                               MakeControlLParam(control, CtlColorKind(c.kind)));
  // The colours live in the device context, so they are copied into the model before ReleaseDC
  // gives it back.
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
    // Created without WS_VISIBLE, whatever the template says, so that WM_INITDIALOG can fill the
    // controls before anything shows; Run shows the window.
    window_ = CreateWindow(kDialogClass, t.Caption, t.Style & ~WS_VISIBLE, rc.left, rc.top,
                           rc.right - rc.left, rc.bottom - rc.top, owner, HMENU(),
                           GetProgramInstance(), nullptr);
    WindowObject* w = FindWindow(window_);
    if (!w) return;
    // Set only after creation, so the program's procedure hears nothing of the window being made;
    // its first messages find the model in place.
    w->proc = DialogWindowProc;
    w->extra = &model_;
    for (int i = 0; i < t.ItemCount; ++i) AddControl(t.Items[i]);
    Manager().open.push_back(window_);
    // Remembered so that Close enables only an owner this dialog disabled; one that was disabled
    // before stays so.
    model_.ownerWasEnabled = owner && IsWindowEnabled(owner);
    if (model_.ownerWasEnabled) EnableWindow(owner, FALSE);
  }

  // Close has normally taken the window off the open list already; erasing it again does no harm
  // and covers a dialog that was never run.
  ~ModalDialog() {
    for (auto& c : controls_)
      if (c->icon) DestroyIcon(c->icon);
    std::erase(Manager().open, window_);
  }

  // The window's extra pointer holds the address of model_, so a copy would leave it pointing at
  // the wrong object.
  ModalDialog(const ModalDialog&) = delete;
  ModalDialog& operator=(const ModalDialog&) = delete;

  bool Made() const { return FindWindow(window_) != nullptr; }

  int Run() {
    HWND first = FirstTabStop(model_);
    // The procedure gets the first tab stop as wParam. A nonzero answer puts the focus there; zero
    // means it has placed the focus itself or wants none. If it has already called EndDialog, the
    // dialog is never shown.
    if (SendMessage(window_, WM_INITDIALOG, first.value, 0) && first && !model_.ended) SetFocus(first);
    if (!model_.ended && IsWindow(window_)) {
      ShowWindow(window_, SW_SHOW);
      PaintDialog(window_);
      // Painting sends messages to the program, which may destroy the window, hence the new check.
      // The backend comes last because it expects a dialog whose colours are already known.
      if (IsWindow(window_)) CurrentBackend().DialogOpened(window_);
    }
    bool gaveUp = RunModalLoop([this] { return model_.ended || !IsWindow(window_); }) < 0;
    // A loop that gave up yields -1 unless EndDialog had been called by then, in which case its
    // result stands.
    int result = gaveUp && !model_.ended ? -1 : model_.result;
    Close();
    return result;
  }

 private:
  void AddControl(const DialogItemTemplate& item) {
    auto c = std::make_unique<ControlModel>();
    c->kind = item.Kind;
    c->style = item.Style;
    // Both edges are converted from units and the size is their difference, so neighbours that
    // touch in the template touch in pixels. With a base unit of 7, X = 1 and Width = 1 give edges
    // 1 and 3, a width of 2, where converting the width alone would give 1.
    c->rect = RECT{ToPixelsX(item.X), ToPixelsY(item.Y), ToPixelsX(item.X + item.Width),
                   ToPixelsY(item.Y + item.Height)};
    // An icon control's text names the icon resource, so it is loaded as an icon and kept out of
    // the window title.
    bool icon = item.Kind == ControlClass::Static && (item.Style & SS_TYPEMASK) == SS_ICON;
    HWND h = CreateWindow(ClassName(item.Kind), icon ? "" : item.Text,
                          WS_CHILD | WS_VISIBLE | item.Style, c->rect.left, c->rect.top,
                          c->rect.right - c->rect.left, c->rect.bottom - c->rect.top, window_,
                          HMENU(), GetProgramInstance(), nullptr);
    WindowObject* w = FindWindow(h);
    // An item whose window cannot be made is left out and its model freed; the rest of the dialog
    // is still built.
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
    // SetFocus and DialogClosing may have run code that destroyed the window, so each step checks
    // again.
    if (IsWindow(window_)) ShowWindow(window_, SW_HIDE);
    if (IsWindow(window_)) DestroyWindow(window_);
    // The focus goes back to the dialog this one was opened from, where it was.
    std::erase(Manager().open, window_);
    // Set directly, not through SetFocus, so the outer dialog's control gets no second focus
    // notification.
    if (!Manager().open.empty())
      if (DialogModel* outer = FindDialog(Manager().open.back())) Manager().focus = outer->focus;
  }

  DialogModel model_;
  // Owns the models that the child windows point to. Each is allocated by itself, so its address
  // stays the same as the vector grows, and it lives on after its window is destroyed.
  std::vector<std::unique_ptr<ControlModel>> controls_;
  HWND window_;
};

}  // namespace

// The extra pointer has no type, so the window procedure serves as the tag: only a window running
// DialogWindowProc has a DialogModel behind it. FindControl works the same way.
DialogModel* FindDialog(HWND dialog) {
  WindowObject* w = FindWindow(dialog);
  return w && w->proc == DialogWindowProc ? static_cast<DialogModel*>(w->extra) : nullptr;
}

ControlModel* FindControl(HWND control) {
  WindowObject* w = FindWindow(control);
  return w && w->proc == ControlWindowProc ? static_cast<ControlModel*>(w->extra) : nullptr;
}

const std::vector<HWND>& OpenDialogs() { return Manager().open; }

// Forgets the open dialogs and the focus without destroying windows or sending notifications.
void ResetDialogs() { Manager() = ManagerState{}; }

WORD CtlColorKind(ControlClass kind) {
  switch (kind) {
    case ControlClass::Edit: return CTLCOLOR_EDIT;
    case ControlClass::ListBox: return CTLCOLOR_LISTBOX;
    case ControlClass::Button: return CTLCOLOR_BTN;
    case ControlClass::ComboBox: return CTLCOLOR_EDIT;  // its selection field
    case ControlClass::Static: return CTLCOLOR_STATIC;
  }
  return CTLCOLOR_STATIC;
}

void PaintDialog(HWND dialog) {
  DialogModel* d = FindDialog(dialog);
  if (!d) return;
  PaintBackground(dialog, *d);
  // Each WM_CTLCOLOR runs program code, so the loop works on its own copy of the handles and looks
  // each control up afresh. The backend is told once, after all the colours are in.
  std::vector<HWND> controls = d->controls;
  for (HWND c : controls)
    if (ControlModel* m = FindControl(c)) PaintControl(dialog, c, *m);
  Changed(dialog);
}

// The focus moves first, so an edit field being left reports EN_KILLFOCUS before the dialog hears
// the click.
void UserClickButton(HWND control) {
  ControlModel* c = FindControl(control);
  if (!c || c->kind != ControlClass::Button || !TakesInput(control)) return;
  SetFocus(control);
  // Only an automatic check box changes by itself, and it does so before the notification, so the
  // handler reads the new state. A plain BS_CHECKBOX waits for the program to set it.
  if ((c->style & BS_TYPEMASK) == BS_AUTOCHECKBOX) {
    c->check = c->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
    Changed(control);
  }
  Notify(control, BN_CLICKED);
}

void UserSelectItem(HWND control, int index) {
  ControlModel* c = FindControl(control);
  if (!c || !TakesInput(control)) return;
  if (c->kind != ControlClass::ListBox && c->kind != ControlClass::ComboBox) return;
  if (index < 0 || index >= static_cast<int>(c->items.size())) return;
  SetFocus(control);
  // The focus change may have run a handler that destroyed the control.
  if (!(c = FindControl(control))) return;
  SetSelection(control, *c, static_cast<WPARAM>(index));
  // A combo box reports each choice, even of the item already selected; a list box does so only
  // with LBS_NOTIFY.
  if (c->kind == ControlClass::ComboBox) Notify(control, CBN_SELCHANGE);
  else if (c->style & LBS_NOTIFY) Notify(control, LBN_SELCHANGE);
}

// A double click is first a selection. The handler for that may refill the list or choose another
// item, so LBN_DBLCLK follows only if the control is still there with this index selected.
void UserDoubleClickItem(HWND control, int index) {
  ControlModel* c = FindControl(control);
  if (!c || c->kind != ControlClass::ListBox) return;
  UserSelectItem(control, index);
  c = FindControl(control);
  if (c && (c->style & LBS_NOTIFY) && c->selection == index) Notify(control, LBN_DBLCLK);
}

// Replaces the whole text, not a part of it. The title is stored before EN_CHANGE goes out, so a
// handler that reads the field gets the new text.
void UserReplaceText(HWND control, const std::string& text) {
  ControlModel* c = FindControl(control);
  if (!c || c->kind != ControlClass::Edit || !TakesInput(control) || (c->style & ES_READONLY)) return;
  SetFocus(control);
  if (!FindWindow(control)) return;
  FindWindow(control)->title = text;
  Changed(control);
  Notify(control, EN_CHANGE);
}

void UserKey(HWND dialog, UINT key, bool shift) {
  DialogModel* d = FindDialog(dialog);
  if (!d) return;
  HWND focus = GetFocus();
  // The focus counts only when it lies on a child of this dialog; otherwise Tab starts from an end
  // of the list and Enter goes to the default button.
  ControlModel* focused = FindWindow(focus) && FindWindow(focus)->parent == dialog ? FindControl(focus) : nullptr;
  switch (key) {
    case VK_TAB:
      if (HWND next = NextTabStop(*d, focused ? focus : HWND(), shift)) SetFocus(next);
      return;
    case VK_RETURN:
      // A focused push button takes Enter before the default one; from an edit field, list or
      // check box, Enter presses the default.
      if (focused && IsPushButton(*focused)) UserClickButton(focus);
      else PressCommand(dialog, DefaultId(*d));
      return;
    case VK_ESCAPE:
      PressCommand(dialog, IDCANCEL);
      return;
    case VK_SPACE:
      if (focused && (IsPushButton(*focused) || IsCheckBox(*focused))) UserClickButton(focus);
      return;
    default:
      return;
  }
}

// Only a dialog with a system menu can be closed from outside; the close then goes through the
// procedure like any other message.
void UserClose(HWND dialog) {
  WindowObject* w = FindWindow(dialog);
  if (FindDialog(dialog) && w && (w->style & WS_SYSMENU)) SendMessage(dialog, WM_CLOSE, 0, 0);
}

}  // namespace win

using namespace win;

// Blocks until the dialog is finished and returns the value given to EndDialog, or -1 when it
// could not be made or its loop gave up. The instance is ignored, as templates come from the
// current program's resources.
int DialogBox(HINSTANCE, const char* templateName, HWND owner, DLGPROC proc) {
  const DialogTemplate* t = HasBackend() && proc ? FindTemplate(templateName) : nullptr;
  if (!t) return -1;
  EnsureClasses();
  ModalDialog dialog(*t, proc, owner);
  if (!dialog.Made()) return -1;
  return dialog.Run();
}

// Only marks the model; the window stays until control is back in Run, which closes it. Waking the
// queue makes a sleeping modal loop look at the mark. A later call before then replaces the
// result.
BOOL EndDialog(HWND dialog, int result) {
  DialogModel* d = FindDialog(dialog);
  if (!d) return FALSE;
  d->ended = true;
  d->result = result;
  WakeQueue();
  return TRUE;
}

// With duplicate ids the first child wins.
HWND GetDlgItem(HWND dialog, int id) {
  WindowObject* w = FindWindow(dialog);
  if (!w) return HWND();
  for (HWND c : w->children)
    if (WindowObject* cw = FindWindow(c); cw && cw->id == id) return c;
  return HWND();
}

int GetDlgCtrlID(HWND control) {
  WindowObject* w = FindWindow(control);
  return w && w->child ? w->id : 0;
}

BOOL SetDlgItemText(HWND dialog, int id, const char* text) {
  return SetWindowText(GetDlgItem(dialog, id), text);
}

int GetDlgItemText(HWND dialog, int id, char* buffer, int size) {
  return GetWindowText(GetDlgItem(dialog, id), buffer, size);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND button = GetDlgItem(dialog, id);
  if (!button) return FALSE;
  SendMessage(button, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  return static_cast<UINT>(SendMessage(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0));
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  return SendMessage(GetDlgItem(dialog, id), message, wParam, lParam);
}

// A focus window that has since been destroyed counts as no focus.
HWND GetFocus() {
  HWND f = Manager().focus;
  return FindWindow(f) ? f : HWND();
}

// Returns the previous focus window. A null answer can mean either that there was none or that the
// new window was refused for being gone or disabled, in which case the focus stays put.
HWND SetFocus(HWND hwnd) {
  ManagerState& m = Manager();
  HWND old = GetFocus();
  if (old == hwnd) return old;
  if (hwnd && (!FindWindow(hwnd) || !IsWindowEnabled(hwnd))) return HWND();
  // Stored before the notifications, so a handler that calls GetFocus already sees the new window.
  m.focus = hwnd;
  if (ControlModel* c = FindControl(old)) {
    WORD code = FocusNotification(*c, false);
    if (code != 0xFFFF) Notify(old, code);
  }
  // The handler for the loss may have moved the focus again, for instance back to a field it
  // rejects; the window that missed out is then neither recorded nor told that it gained it.
  if (ControlModel* c = FindControl(hwnd); c && GetFocus() == hwnd) {
    if (WindowObject* w = FindWindow(hwnd))
      if (DialogModel* d = FindDialog(w->parent)) d->focus = hwnd;
    WORD code = FocusNotification(*c, true);
    if (code != 0xFFFF) Notify(hwnd, code);
  }
  return old;
}

BOOL ChooseColor(CHOOSECOLOR* cc) {
  if (!cc || cc->lStructSize != sizeof(CHOOSECOLOR) || !HasBackend()) return FALSE;
  std::array<COLORREF, 16> custom;
  custom.fill(RGB(255, 255, 255));
  if (cc->lpCustColors) std::copy(cc->lpCustColors, cc->lpCustColors + 16, custom.begin());
  // Without CC_RGBINIT the chooser starts at black. The mask keeps the three colour bytes and
  // drops the top one.
  COLORREF initial = (cc->Flags & CC_RGBINIT) ? (cc->rgbResult & 0xFFFFFF) : RGB(0, 0, 0);

  RECT rc = CentredOnScreen(kColorChooserWidth, kColorChooserHeight);
  HWND box = CreateWindow(kDialogClass, kColorChooserCaption, WS_POPUP | WS_CAPTION, rc.left, rc.top,
                          rc.right - rc.left, rc.bottom - rc.top, cc->hwndOwner, HMENU(),
                          GetProgramInstance(), nullptr);
  bool ownerWasEnabled = cc->hwndOwner && IsWindowEnabled(cc->hwndOwner);
  if (ownerWasEnabled) EnableWindow(cc->hwndOwner, FALSE);
  HWND kept = GetFocus();
  ShowWindow(box, SW_SHOW);

  // Shared with the backend's callback, which may come after the loop has given up.
  struct Answer {
    bool done = false;
    Backend::ColorChoice choice;
  };
  auto answer = std::make_shared<Answer>();
  answer->choice.custom = custom;
  CurrentBackend().ShowColorChooser(box, initial, custom, [answer](const Backend::ColorChoice& c) {
    answer->done = true;
    answer->choice = c;
    WakeQueue();
  });
  // An answer that arrived as the loop gave up still counts.
  bool gaveUp = RunModalLoop([answer] { return answer->done; }) < 0 && !answer->done;

  if (ownerWasEnabled && IsWindow(cc->hwndOwner)) EnableWindow(cc->hwndOwner, TRUE);
  if (IsWindow(box)) DestroyWindow(box);
  // Put back without notifications, since for the program's controls the focus never moved.
  if (FindWindow(kept)) Manager().focus = kept;
  if (gaveUp) return FALSE;
  // Copied before the test for a chosen colour, so custom colours mixed before a cancel are kept.
  if (cc->lpCustColors)
    for (int i = 0; i < 16; ++i) cc->lpCustColors[i] = answer->choice.custom[i] & 0xFFFFFF;
  if (!answer->choice.chosen) return FALSE;
  cc->rgbResult = answer->choice.color & 0xFFFFFF;
  return TRUE;
}
