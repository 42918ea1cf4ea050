// The colour chooser: Qt's own colour dialog over the dialog that asked for it, its choice and
// custom colours handed back when it finishes.
// Invariant: no Qt loop is nested here (open(), never exec()).
#include <QApplication>
#include <QColorDialog>
#include <QPointer>
#include <QTimer>

#include "win/qt/qt_dialogs.h"
#include "win/qt/qt_dialogs_internal.h"
#include "win/qt/qt_look.h"

#include "win/drawing/objects.h"

namespace win::qt {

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

}  // namespace win::qt
