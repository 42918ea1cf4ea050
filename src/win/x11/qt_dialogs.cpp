// The dialogs from templates and the colour chooser in Qt 6 Widgets. Each control of a
// template becomes its widget at its template place, measured in the dialog font's own base
// units; the widgets show what the dialog manager's model holds and hand every click, key
// and focus change to the manager, which with the dialog procedure decides what follows.
// Invariant: no widget changes a check, a selection or the dialog's life by itself, and no
// Qt loop is nested here (open() and show(), never exec()).
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "win/x11/qt_dialogs.h"
#include "win/x11/qt_look.h"
#include "win/x11/x11_desktop.h"

#include "win/desktop_events.h"
#include "win/dialog_internal.h"
#include "win/objects.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <vector>

namespace win::x11 {

namespace {

constexpr COLORREF kGrayText = RGB(128, 128, 128);
// A read-only line shrunk to fit its field stays readable: no smaller than this.
constexpr int kSmallestFitPixels = 13;

// Set when the process is ending: Qt's own globals may be gone before the layer's backend,
// so the widgets are then left to the connection's end instead of being taken down.
bool processEnding = false;

QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
COLORREF FromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }
QString ToQString(const std::string& s) { return QString::fromStdString(s); }

QImage IconImage(HICON icon) {
  IconObject* o = Handles().Find<IconObject>(icon, ObjectKind::Icon);
  if (!o) return QImage();
  QImage q(o->image.width, o->image.height, QImage::Format_ARGB32);
  for (int y = 0; y < o->image.height; ++y)
    for (int x = 0; x < o->image.width; ++x) {
      std::uint32_t px = o->image.At(x, y);
      q.setPixel(x, y, (px >> 24) ? px : 0u);
    }
  return q;
}

// Dialog units to pixels, as Windows measures a dialog font: a quarter of the average width
// of the Latin letters, an eighth of the height.
struct BaseUnits {
  int x = DialogBaseUnitX;
  int y = DialogBaseUnitY;
  int X(int units) const { return units * x / 4; }
  int Y(int units) const { return units * y / 8; }
};

BaseUnits MeasureBaseUnits(const QFont& font) {
  QFontMetrics fm(font);
  static const QString letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  BaseUnits u;
  u.x = std::max(1, (fm.horizontalAdvance(letters) / 26 + 1) / 2);
  u.y = std::max(1, fm.height());
  return u;
}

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
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(Qt::black);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
};

bool IsButtonKind(const ControlModel& c, DWORD type) {
  return c.kind == ControlClass::Button && (c.style & BS_TYPEMASK) == type;
}

bool IsCheckBox(const ControlModel& c) {
  return IsButtonKind(c, BS_CHECKBOX) || IsButtonKind(c, BS_AUTOCHECKBOX);
}

class DialogWidget;

struct ControlWidget {
  HWND hwnd;
  QWidget* widget = nullptr;
};

}  // namespace

struct QtDialogs::State {
  explicit State(Desktop& d) : desktop(d) {}
  Desktop& desktop;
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
};

namespace {

// Keeps the layer's rectangle of `hwnd` on the real frame of `widget`.
void TrackFrame(HWND hwnd, const QWidget& widget) {
  WindowObject* w = FindWindow(hwnd);
  if (!w || !widget.isVisible()) return;
  QRect f = widget.frameGeometry();
  RECT now{f.x(), f.y(), f.x() + f.width(), f.y() + f.height()};
  if (w->normal == now) return;
  events::OwnWindowPlaced(hwnd, now);
}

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

DialogWidget::DialogWidget(QtDialogs::State& state, HWND hwnd, QWidget* parent)
    : QDialog(parent), state_(state), hwnd_(hwnd) {
  setObjectName("fennimaw-dialog");
  setAttribute(Qt::WA_DeleteOnClose, false);
  QFont f = DialogFont();
  setFont(f);
  units_ = MeasureBaseUnits(f);
  setSizeGripEnabled(false);
  DialogModel* d = FindDialog(hwnd);
  WindowObject* w = FindWindow(hwnd);
  // What the template has and nothing more: a caption, and a close box with the system menu;
  // never a minimise or maximise box (Qt then leaves them out of the Motif hints too).
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (w && (w->style & WS_SYSMENU)) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  setWindowFlags(flags);
  setWindowModality(Qt::ApplicationModal);
  if (!d || !w) return;
  // An outer dialog is the Qt parent of an inner one; the outermost is transient for the icon.
  if (!parent && state_.icons.find)
    if (QWindow* icon = state_.icons.find(state_.IconOwner(hwnd))) {
      create();
      windowHandle()->setTransientParent(icon);
    }
  Build(*d);
  Place(*d);
  xWindow_ = std::uint32_t(winId());
  state_.desktop.AddOwnWindow(xWindow_, hwnd_);
  SyncAll();
  installEventFilter(this);
}

DialogWidget::~DialogWidget() {
  if (xWindow_) state_.desktop.RemoveOwnWindow(xWindow_);
}

void DialogWidget::Build(const DialogModel& d) {
  QWidget* previous = nullptr;
  // The controls are the template's items, in its order.
  bool matched = d.controls.size() == std::size_t(d.source->ItemCount);
  for (std::size_t i = 0; i < d.controls.size(); ++i) {
    HWND h = d.controls[i];
    ControlModel* c = FindControl(h);
    WindowObject* w = FindWindow(h);
    if (!c || !w) continue;
    QWidget* widget = MakeWidget(h, *c, *w);
    widget->installEventFilter(this);
    const DialogItemTemplate* item = matched ? &d.source->Items[i] : nullptr;
    // The template's own numbers, not the model's pixels: those are in the layer's units.
    int x = item ? item->X : c->rect.left * 4 / DialogBaseUnitX;
    int y = item ? item->Y : c->rect.top * 8 / DialogBaseUnitY;
    int width = item ? item->Width : (c->rect.right - c->rect.left) * 4 / DialogBaseUnitX;
    int height = item ? item->Height : (c->rect.bottom - c->rect.top) * 8 / DialogBaseUnitY;
    QRect r(units_.X(x), units_.Y(y), units_.X(x + width) - units_.X(x),
            units_.Y(y + height) - units_.Y(y));
    // A drop-down list's height in the template includes its open list.
    if (c->kind == ControlClass::ComboBox) r.setHeight(widget->sizeHint().height());
    widget->setGeometry(r);
    widget->setProperty("fennimawGroupStart", bool(w->style & WS_GROUP));
    if (widget->focusPolicy() & Qt::TabFocus) {
      if (previous) QWidget::setTabOrder(previous, widget);
      previous = widget;
    }
    controls_.push_back(ControlWidget{h, widget});
  }
}

QWidget* DialogWidget::MakeWidget(HWND h, const ControlModel& c, const WindowObject& w) {
  bool tabStop = w.style & WS_TABSTOP;
  Qt::FocusPolicy focus = tabStop ? Qt::StrongFocus : Qt::ClickFocus;
  QString text = Translated(w.title);
  switch (c.kind) {
    case ControlClass::Button: {
      if (IsCheckBox(c)) {
        auto* box = new ModelCheckBox(text, this);
        box->setFocusPolicy(focus);
        QObject::connect(box, &QAbstractButton::clicked, this, [this, h] { Input([h] { UserClickButton(h); }); });
        return box;
      }
      auto* button = new QPushButton(text, this);
      button->setAutoDefault(false);
      button->setDefault(IsButtonKind(c, BS_DEFPUSHBUTTON));
      button->setFocusPolicy(focus);
      QObject::connect(button, &QAbstractButton::clicked, this, [this, h] { Input([h] { UserClickButton(h); }); });
      return button;
    }
    case ControlClass::Edit: {
      auto* edit = new QLineEdit(ToQString(w.title), this);
      DWORD align = c.style & (ES_CENTER | ES_RIGHT);
      edit->setAlignment((align == ES_CENTER ? Qt::AlignHCenter : align == ES_RIGHT ? Qt::AlignRight : Qt::AlignLeft) |
                         Qt::AlignVCenter);
      edit->setReadOnly(c.style & ES_READONLY);
      edit->setFrame(w.style & WS_BORDER);
      edit->setFocusPolicy(focus);
      if (!(w.style & WS_BORDER)) edit->setTextMargins(0, 0, 0, 0), edit->setContentsMargins(0, 0, 0, 0);
      QObject::connect(edit, &QLineEdit::textEdited, this, [this, h](const QString& t) {
        Input([h, s = t.toStdString()] { UserReplaceText(h, s); });
      });
      return edit;
    }
    case ControlClass::ListBox: {
      auto* list = new QListWidget(this);
      list->setSelectionMode(QAbstractItemView::SingleSelection);
      list->setFrameShape(w.style & WS_BORDER ? QFrame::Box : QFrame::NoFrame);
      list->setLineWidth(1);
      // A scroll bar only where the template asks for one; kept while not needed with
      // LBS_DISABLENOSCROLL.
      list->setVerticalScrollBarPolicy(!(w.style & WS_VSCROLL)         ? Qt::ScrollBarAlwaysOff
                                       : c.style & LBS_DISABLENOSCROLL ? Qt::ScrollBarAlwaysOn
                                                                       : Qt::ScrollBarAsNeeded);
      list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      list->setFocusPolicy(focus);
      QObject::connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this, h, list] {
        if (syncing_) return;
        QList<QListWidgetItem*> selected = list->selectedItems();
        if (selected.isEmpty()) return;
        int row = list->row(selected.front());
        Input([h, row] { UserSelectItem(h, row); });
      });
      QObject::connect(list, &QListWidget::itemDoubleClicked, this, [this, h, list](QListWidgetItem* item) {
        int row = list->row(item);
        Input([h, row] { UserDoubleClickItem(h, row); });
      });
      return list;
    }
    case ControlClass::ComboBox: {
      auto* combo = new QComboBox(this);
      combo->setFocusPolicy(focus);
      QObject::connect(combo, &QComboBox::activated, this, [this, h](int index) {
        Input([h, index] { UserSelectItem(h, index); });
      });
      return combo;
    }
    case ControlClass::Static: {
      DWORD type = c.style & SS_TYPEMASK;
      if (type == SS_BLACKFRAME) {
        auto* frame = new BlackFrame(this);
        frame->setAttribute(Qt::WA_TransparentForMouseEvents);
        return frame;
      }
      auto* label = new QLabel(this);
      label->setFocusPolicy(Qt::NoFocus);
      if (type == SS_ICON) {
        label->setPixmap(QPixmap::fromImage(IconImage(c.icon)));
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return label;
      }
      label->setTextFormat(Qt::PlainText);
      label->setText(text);
      label->setAlignment((type == SS_CENTER ? Qt::AlignHCenter : type == SS_RIGHT ? Qt::AlignRight : Qt::AlignLeft) |
                          Qt::AlignTop);
      return label;
    }
  }
  return new QWidget(this);
}

// The template's place is the client area's, relative to the owner's client area (an owner
// that shows none: the screen), kept on the screen.
void DialogWidget::Place(const DialogModel& d) {
  const DialogTemplate& t = *d.source;
  QPoint origin(0, 0);
  if (auto it = state_.dialogs.find(d.owner); it != state_.dialogs.end())
    origin = it->second->geometry().topLeft();
  QSize size(units_.X(t.Width), units_.Y(t.Height));
  QRect r(origin + QPoint(units_.X(t.X), units_.Y(t.Y)), size);
  QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
  if (!screen.isEmpty()) {
    if (r.right() > screen.right()) r.moveRight(screen.right());
    if (r.bottom() > screen.bottom()) r.moveBottom(screen.bottom());
    if (r.left() < screen.left()) r.moveLeft(screen.left());
    if (r.top() < screen.top()) r.moveTop(screen.top());
  }
  setFixedSize(size);
  setGeometry(r);
}

const ControlWidget* DialogWidget::Find(HWND control) const {
  for (const ControlWidget& cw : controls_)
    if (cw.hwnd == control) return &cw;
  return nullptr;
}

const ControlWidget* DialogWidget::Find(const QObject* widget) const {
  for (const ControlWidget& cw : controls_)
    if (cw.widget == widget) return &cw;
  return nullptr;
}

// Input reaches only the innermost dialog, and only while it is enabled (a colour chooser
// opened from it disables it).
bool DialogWidget::TakesInput() const {
  const std::vector<HWND>& open = OpenDialogs();
  DialogModel* d = FindDialog(hwnd_);
  return d && !d->ended && !open.empty() && open.back() == hwnd_ && IsWindowEnabled(hwnd_);
}

template <class F>
void DialogWidget::Input(F&& action) {
  if (!TakesInput()) {
    SyncAll();  // undo whatever Qt showed of the refused input
    return;
  }
  QPointer<DialogWidget> self(this);
  action();
  // The action may have run a whole nested dialog; this one may be on its way out.
  if (self && FindDialog(hwnd_)) SyncFocus();
}

// A read-only line wider than its field is shown in a smaller font, as far as it stays
// readable, rather than cut at both ends.
void FitReadOnlyText(QLineEdit* edit) {
  if (!edit->isReadOnly()) return;
  QFont font = edit->parentWidget() ? edit->parentWidget()->font() : edit->font();
  int px = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
  for (; px > kSmallestFitPixels; --px) {
    font.setPixelSize(px);
    if (QFontMetrics(font).horizontalAdvance(edit->text()) <= edit->width() - 4) break;
  }
  edit->setFont(font);
}

void DialogWidget::SyncAll() {
  WindowObject* w = FindWindow(hwnd_);
  DialogModel* d = FindDialog(hwnd_);
  if (!w || !d) return;
  QString title = Translated(w->title);
  if (windowTitle() != title) setWindowTitle(title);
  for (const ControlWidget& cw : controls_) SyncControl(cw.hwnd);
  ApplyColours(*d);
}

void DialogWidget::SyncControl(HWND control) {
  const ControlWidget* cw = Find(control);
  ControlModel* c = FindControl(control);
  WindowObject* w = FindWindow(control);
  if (!cw || !c || !w) return;
  syncing_ = true;
  QString text = Translated(w->title);
  QWidget* widget = cw->widget;
  widget->setEnabled(w->enabled);
  widget->setVisible(w->visible);
  if (auto* box = qobject_cast<QCheckBox*>(widget)) {
    if (box->text() != text) box->setText(text);
    box->setChecked(c->check == BST_CHECKED);
  } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
    if (button->text() != text) button->setText(text);
  } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    if (QString own = ToQString(w->title); edit->text() != own) edit->setText(own);
    FitReadOnlyText(edit);
  } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
    QStringList items;
    for (const std::string& s : c->items) items << Translated(s);
    QStringList shown;
    for (int i = 0; i < list->count(); ++i) shown << list->item(i)->text();
    if (shown != items) {
      list->clear();
      list->addItems(items);
    }
    if (c->selection < 0) {
      list->clearSelection();
    } else if (list->currentRow() != c->selection || !list->item(c->selection)->isSelected()) {
      list->setCurrentRow(c->selection, QItemSelectionModel::ClearAndSelect);
    }
  } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    QStringList items;
    for (const std::string& s : c->items) items << Translated(s);
    QStringList shown;
    for (int i = 0; i < combo->count(); ++i) shown << combo->itemText(i);
    if (shown != items) {
      combo->clear();
      combo->addItems(items);
    }
    combo->setCurrentIndex(c->selection);
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    if (label->pixmap().isNull() && label->text() != text) label->setText(text);
  }
  syncing_ = false;
}

void DialogWidget::SyncFocus() {
  HWND f = GetFocus();
  if (const ControlWidget* cw = Find(f); cw && !cw->widget->hasFocus()) cw->widget->setFocus(Qt::OtherFocusReason);
}

void DialogWidget::ApplyColours(const DialogModel& d) {
  QPalette p = palette();
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    p.setColor(g, QPalette::Window, ToQColor(d.background));
  setPalette(p);
  setAutoFillBackground(true);
  for (ControlWidget& cw : controls_)
    if (ControlModel* c = FindControl(cw.hwnd)) ApplyColours(cw, *c);
}

// What the procedure answered to WM_CTLCOLOR: the brush fills the control, the text
// background fills its fields, the text colour draws its text. Push buttons keep the
// system's face, as they did.
void DialogWidget::ApplyColours(ControlWidget& cw, const ControlModel& c) {
  if (c.kind == ControlClass::Button && !IsCheckBox(c)) return;
  if (c.kind == ControlClass::Static && (c.style & SS_TYPEMASK) == SS_BLACKFRAME) return;
  QPalette p = palette();
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    if (!c.hasBrush) continue;
    p.setColor(g, QPalette::Window, ToQColor(c.brushColor));
    p.setColor(g, QPalette::Base, ToQColor(c.backColor));
    p.setColor(g, QPalette::Button, ToQColor(c.backColor));
    if (g != QPalette::Disabled) {
      p.setColor(g, QPalette::WindowText, ToQColor(c.textColor));
      p.setColor(g, QPalette::Text, ToQColor(c.textColor));
      p.setColor(g, QPalette::ButtonText, ToQColor(c.textColor));
    }
  }
  // Greyed text, but a read-only line (the About box's) is there to be read.
  bool readOnly = c.kind == ControlClass::Edit && (c.style & ES_READONLY);
  p.setColor(QPalette::Disabled, QPalette::Text,
             readOnly ? p.color(QPalette::Active, QPalette::Text) : ToQColor(kGrayText));
  cw.widget->setPalette(p);
  if (c.kind == ControlClass::Static || IsCheckBox(c)) cw.widget->setAutoFillBackground(c.hasBrush);
  if (auto* list = qobject_cast<QListWidget*>(cw.widget)) list->viewport()->setPalette(p);
}

bool DialogWidget::Key(QKeyEvent* e, const ControlModel* c) {
  if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
  bool press = e->type() == QEvent::KeyPress;
  auto send = [this, press](UINT key, bool shift = false) {
    if (press) Input([this, key, shift] { UserKey(hwnd_, key, shift); });
    return true;
  };
  switch (e->key()) {
    case Qt::Key_Tab: return send(VK_TAB, e->modifiers() & Qt::ShiftModifier);
    case Qt::Key_Backtab: return send(VK_TAB, true);
    case Qt::Key_Return:
    case Qt::Key_Enter: return send(VK_RETURN);
    case Qt::Key_Escape: return send(VK_ESCAPE);
    case Qt::Key_Space:
      if (c && c->kind == ControlClass::Button) return send(VK_SPACE);
      return false;
    default: return false;
  }
}

bool DialogWidget::eventFilter(QObject* watched, QEvent* e) {
  const ControlWidget* cw = Find(watched);
  if (!cw && watched != this) return false;
  switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      return Key(static_cast<QKeyEvent*>(e), cw ? FindControl(cw->hwnd) : nullptr);
    case QEvent::FocusIn:
      // A click moved Qt's focus: the manager moves its own, telling the controls.
      if (cw && GetFocus() != cw->hwnd && TakesInput()) {
        HWND h = cw->hwnd;
        Input([h] { UserFocus(h); });
      }
      return false;
    default: return false;
  }
}

bool DialogWidget::event(QEvent* e) {
  // Shown again on top: the procedure is asked for its colours, as for a repaint.
  if (e->type() == QEvent::WindowActivate && FindDialog(hwnd_)) PaintDialog(hwnd_);
  return QDialog::event(e);
}

// A window manager may minimise a dialog although it offers no minimise box.
void DialogWidget::changeEvent(QEvent* e) {
  if (e->type() == QEvent::WindowStateChange && FindDialog(hwnd_)) {
    if (isMinimized()) state_.Minimised(hwnd_);
  }
  QDialog::changeEvent(e);
}

void DialogWidget::closeEvent(QCloseEvent* e) {
  e->ignore();
  Input([this] { UserClose(hwnd_); });
}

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

void QtDialogs::SetIcons(Icons icons) { s_->icons = std::move(icons); }

bool QtDialogs::RestoreMinimised() {
  if (s_->minimised.empty()) return false;
  // Every dialog up comes back (a window manager may take an owner down with the dialog it
  // minimised), outer ones first, so the innermost ends on top with the keyboard.
  for (HWND h : OpenDialogs()) {
    auto it = s_->dialogs.find(h);
    if (it == s_->dialogs.end()) continue;
    DialogWidget* w = it->second;
    w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    events::OwnWindowShown(h, true);
    w->show();
    w->raise();
    w->activateWindow();
    w->SyncFocus();
  }
  s_->minimised.clear();
  HWND owner = s_->standingIn;
  s_->standingIn = HWND{};
  if (owner.value && s_->icons.standIn) s_->icons.standIn(owner, false);
  return true;
}

QtDialogs::QtDialogs(Desktop& desktop) : s_(std::make_unique<State>(desktop)) {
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

void QtDialogs::ShowColorChooser(HWND box, COLORREF initial, const std::array<COLORREF, 16>& custom,
                                 std::function<void(const Backend::ColorChoice&)> done) {
  for (int i = 0; i < 16; ++i) QColorDialog::setCustomColor(i, ToQColor(custom[i]));
  WindowObject* bw = FindWindow(box);
  QWidget* parent = nullptr;
  if (bw)
    if (auto it = s_->dialogs.find(bw->parent); it != s_->dialogs.end()) parent = it->second;
  auto* q = new QColorDialog(ToQColor(initial), parent);
  q->setObjectName("fennimaw-color-chooser");
  q->setOption(QColorDialog::DontUseNativeDialog);
  q->setFont(DialogFont());
  if (bw) q->setWindowTitle(Translated(bw->title));
  std::uint32_t xWindow = std::uint32_t(q->winId());
  s_->desktop.AddOwnWindow(xWindow, box);
  s_->choosers[box] = q;
  State* s = s_.get();
  QtDialogs* self = this;
  // The layer's window of the chooser stands where the real one is.
  struct FrameFollower final : QObject {
    FrameFollower(HWND b, QWidget* w) : QObject(w), box(b), widget(w) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Move || e->type() == QEvent::Resize || e->type() == QEvent::Show)
        TrackFrame(box, *widget);
      return false;
    }
    HWND box;
    QWidget* widget;
  };
  q->installEventFilter(new FrameFollower(box, q));
  QObject::connect(q, &QDialog::finished, q, [s, self, q, box, xWindow, initial, done](int result) {
    Backend::ColorChoice choice;
    choice.chosen = result == QDialog::Accepted;
    choice.color = choice.chosen ? FromQColor(q->selectedColor()) : initial;
    for (int i = 0; i < 16; ++i) choice.custom[i] = FromQColor(QColorDialog::customColor(i));
    s->desktop.RemoveOwnWindow(xWindow);
    s->choosers.erase(box);
    q->hide();
    if (WindowObject* bw = FindWindow(box)) self->ActivateOwner(bw->parent);
    // Deleted once its own signal has returned.
    QTimer::singleShot(0, qApp, [p = QPointer<QColorDialog>(q)] { delete p.data(); });
    done(choice);
  });
  q->open();
  q->raise();
  q->activateWindow();
}

}  // namespace win::x11
