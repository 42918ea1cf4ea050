// The dialogs as the backend sees them: a widget for each dialog the manager opens, followed
// as the model changes and taken down as it closes, and the program's icon standing in for
// the dialogs a window manager minimised.
// Invariant: no Qt loop is nested here (show(), never exec()).
#include <QPointer>
#include <QTimer>

#include "win/qt/qt_dialogs.h"
#include "win/qt/qt_dialogs_internal.h"

#include "win/desktop_events.h"
#include "win/dialogs/dialog_internal.h"
#include "win/drawing/objects.h"

#include <algorithm>
#include <cstdlib>

namespace win::qt {

namespace {

// Set when the process is ending: Qt's own globals may be gone before the layer's backend,
// so the widgets are then left to the connection's end instead of being taken down.
bool processEnding = false;

}  // namespace

bool ProcessEnding() { return processEnding; }

// Minimised, the dialog counts as hidden, and the program's icon comes back to bring it back.
// Every dialog up is withdrawn with it, rather than left iconified or shown: a modal window,
// even minimised, would keep the icon from the pointer (a window manager may minimise the
// About box alone), and the window manager's own icon would be a second way back.
void QtDialogs::State::Minimised(HWND dialog) {
  if (!dialogs.count(dialog) || minimised.count(dialog)) return;
  for (auto& [h, widget] : dialogs) {
    if (!minimised.insert(h).second) continue;
    events::OwnWindowShown(h, false);
    QTimer::singleShot(0, widget, [w = QPointer<DialogWidget>(widget)] {
      if (w) w->hide();
    });
  }
  HWND owner = IconOwner(dialog);
  if (!owner.value || standingIn.value || !icons.standIn) return;
  standingIn = owner;
  icons.standIn(owner, true);
}

void QtDialogs::Minimised(HWND dialog) { s_->Minimised(dialog); }

void QtDialogs::SetIcons(Icons icons) { s_->icons = std::move(icons); }

// Every dialog up comes forward, outer ones first, so the innermost ends on top with the
// keyboard.
void QtDialogs::State::RaiseAll() {
  for (HWND h : OpenDialogs()) {
    auto it = dialogs.find(h);
    if (it == dialogs.end()) continue;
    DialogWidget* w = it->second;
    w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    events::OwnWindowShown(h, true);
    w->show();
    w->raise();
    w->activateWindow();
    w->SyncFocus();
  }
}

bool QtDialogs::BringForward() {
  if (s_->dialogs.empty()) return false;
  if (!RestoreMinimised()) s_->RaiseAll();
  return true;
}

bool QtDialogs::RestoreMinimised() {
  if (s_->minimised.empty()) return false;
  // Every dialog up comes back: a window manager may take an owner down with the dialog it
  // minimised.
  s_->RaiseAll();
  s_->minimised.clear();
  HWND owner = s_->standingIn;
  s_->standingIn = HWND{};
  if (owner.value && s_->icons.standIn) s_->icons.standIn(owner, false);
  return true;
}

QtDialogs::QtDialogs(NativeWindows& desktop) : s_(std::make_unique<State>(desktop)) {
  // Registered after the application exists, so it runs before Qt's globals are destroyed.
  static const bool registered = [] { return std::atexit([] { processEnding = true; }) == 0; }();
  (void)registered;
}

QtDialogs::~QtDialogs() {
  if (processEnding) return;
  for (auto& [box, chooser] : s_->choosers) delete chooser.data();
  // Inner dialogs first: an outer one is their Qt parent.
  while (!s_->dialogs.empty()) {
    auto inner = std::max_element(s_->dialogs.begin(), s_->dialogs.end(), [](auto& a, auto& b) {
      auto& open = OpenDialogs();
      return std::find(open.begin(), open.end(), a.first) < std::find(open.begin(), open.end(), b.first);
    });
    DialogWidget* w = inner->second;
    s_->dialogs.erase(inner);
    delete w;
  }
}

void QtDialogs::Opened(HWND dialog) {
  DialogModel* d = FindDialog(dialog);
  if (!d || s_->dialogs.count(dialog)) return;
  auto owner = s_->dialogs.find(d->owner);
  auto* w = new DialogWidget(*s_, dialog, owner != s_->dialogs.end() ? owner->second : nullptr);
  s_->dialogs[dialog] = w;
  w->show();
  w->raise();
  w->activateWindow();
  w->SyncFocus();
}

void QtDialogs::Closing(HWND dialog) {
  auto it = s_->dialogs.find(dialog);
  if (it == s_->dialogs.end()) return;
  DialogWidget* w = it->second;
  s_->dialogs.erase(it);
  s_->minimised.erase(dialog);
  if (s_->dialogs.empty()) s_->standingIn = HWND{};  // the program shows its icon itself now
  w->hide();
  // Never inside one of its own handlers: the manager closes a dialog from its modal loop.
  delete w;
  DialogModel* d = FindDialog(dialog);
  if (d) ActivateOwner(d->owner);
}

// The keyboard goes back to the dialog underneath, as a window manager would give it (and
// as nothing does where there is none).
void QtDialogs::ActivateOwner(HWND owner) {
  auto it = s_->dialogs.find(owner);
  if (it == s_->dialogs.end()) return;
  it->second->raise();
  it->second->activateWindow();
  it->second->SyncFocus();
}

bool QtDialogs::Changed(HWND hwnd) {
  if (s_->choosers.count(hwnd)) return true;
  if (auto it = s_->dialogs.find(hwnd); it != s_->dialogs.end()) {
    it->second->SyncAll();
    return true;
  }
  WindowObject* w = FindWindow(hwnd);
  if (!w || !w->child) return false;
  if (auto it = s_->dialogs.find(w->parent); it != s_->dialogs.end()) {
    it->second->SyncControl(hwnd);
    return true;
  }
  return false;
}

void QtDialogs::Destroyed(HWND hwnd) {
  if (auto it = s_->dialogs.find(hwnd); it != s_->dialogs.end()) Closing(hwnd);
}

}  // namespace win::qt
