// A dialog from its template as a Qt 6 widget. Each control of the template becomes its widget
// at its template place, measured in the dialog font's own base units; the widgets show what
// the dialog manager's model holds and hand every click, key and focus change to the manager,
// which with the dialog procedure decides what follows.
// Invariant: no widget changes a check, a selection or the dialog's life by itself.
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include "win/qt/qt_application.h"
#include "win/qt/qt_dialogs_internal.h"
#include "win/qt/qt_look.h"

#include "win/desktop_events.h"
#include "win/dialogs/dialog_internal.h"
#include "win/drawing/objects.h"

#include <vector>

namespace win::qt {

namespace {

constexpr COLORREF kGrayText = RGB(128, 128, 128);

}  // namespace

void TrackFrame(HWND hwnd, const QWidget& widget) {
  WindowObject* w = FindWindow(hwnd);
  if (!w || !widget.isVisible() || !FramesKnown()) return;
  QRect f = widget.frameGeometry();
  RECT now{f.x(), f.y(), f.x() + f.width(), f.y() + f.height()};
  if (w->normal == now) return;
  events::OwnWindowPlaced(hwnd, now);
}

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

}  // namespace win::qt
