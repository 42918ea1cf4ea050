// What the Qt dialog files share: the helpers and base units the controls are made with, the
// dialog widget, and the state of the façade that the widgets read and report to.
#pragma once

#include <QCheckBox>
#include <QColor>
#include <QColorDialog>
#include <QDialog>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "win/qt/qt_dialogs.h"
#include "win/qt/qt_image.h"
#include "win/qt/native_windows.h"

#include "win/dialogs/dialog_internal.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class QLineEdit;

namespace win::qt {

COLORREF FromQColor(const QColor& c);
QString ToQString(const std::string& s);

QImage IconImage(HICON icon);

// Dialog units to pixels, as Windows measures a dialog font: a quarter of the average width
// of the Latin letters, an eighth of the height.
struct BaseUnits {
  int x = DialogBaseUnitX;
  int y = DialogBaseUnitY;
  int X(int units) const { return units * x / 4; }
  int Y(int units) const { return units * y / 8; }
};

BaseUnits MeasureBaseUnits(const QFont& font);

// A check box whose state only the model sets: a click tells the manager and changes nothing.
class ModelCheckBox final : public QCheckBox {
 public:
  using QCheckBox::QCheckBox;

 protected:
  void nextCheckState() override {}
};

// SS_BLACKFRAME: a one-pixel black outline.
class BlackFrame final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override;
};

bool IsButtonKind(const ControlModel& c, DWORD type);
bool IsCheckBox(const ControlModel& c);

// A read-only line wider than its field is shown in a smaller font, as far as it stays
// readable, rather than cut at both ends.
void FitReadOnlyText(QLineEdit* edit);

class DialogWidget;

struct ControlWidget {
  HWND hwnd;
  QWidget* widget = nullptr;
};

struct QtDialogs::State {
  explicit State(NativeWindows& d) : desktop(d) {}
  NativeWindows& desktop;
  std::map<HWND, DialogWidget*, HandleLess> dialogs;
  std::map<HWND, QPointer<QColorDialog>, HandleLess> choosers;
  Icons icons;
  // Dialogs a window manager minimised, withdrawn until the icon brings them back, and the
  // program window whose icon stands in for them meanwhile.
  std::set<HWND, HandleLess> minimised;
  HWND standingIn{};

  // The first owner up the chain that is no dialog of ours: the window the icon belongs to.
  HWND IconOwner(HWND dialog) const {
    DialogModel* d = FindDialog(dialog);
    while (d && dialogs.count(d->owner)) d = FindDialog(d->owner);
    return d ? d->owner : HWND{};
  }
  void Minimised(HWND dialog);
  void RaiseAll();
};

// Keeps the layer's rectangle of `hwnd` on the real frame of `widget`.
void TrackFrame(HWND hwnd, const QWidget& widget);

class DialogWidget final : public QDialog {
 public:
  DialogWidget(QtDialogs::State& state, HWND hwnd, QWidget* parent);
  ~DialogWidget() override;

  void SyncAll();
  void SyncControl(HWND control);
  void SyncFocus();
  bool Owns(HWND control) const { return Find(control) != nullptr; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  bool event(QEvent* e) override;
  void changeEvent(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void moveEvent(QMoveEvent*) override { TrackFrame(hwnd_, *this); }
  void resizeEvent(QResizeEvent*) override { TrackFrame(hwnd_, *this); }
  // Only the dialog manager ends a dialog: Qt's own Escape and Enter come to nothing here.
  void done(int) override {}

 private:
  void Build(const DialogModel& d);
  QWidget* MakeWidget(HWND control, const ControlModel& c, const WindowObject& w);
  void Place(const DialogModel& d);
  void ApplyColours(const DialogModel& d);
  void ApplyColours(ControlWidget& cw, const ControlModel& c);
  bool TakesInput() const;
  // Runs a user action for the manager, then lets the widgets follow the focus it chose.
  template <class F>
  void Input(F&& action);
  bool Key(QKeyEvent* e, const ControlModel* c);
  const ControlWidget* Find(HWND control) const;
  const ControlWidget* Find(const QObject* widget) const;

  QtDialogs::State& state_;
  HWND hwnd_;
  std::uint32_t xWindow_ = 0;
  BaseUnits units_;
  std::vector<ControlWidget> controls_;
  bool syncing_ = false;  // widgets are being set from the model: their signals are not the user's
};

}  // namespace win::qt
