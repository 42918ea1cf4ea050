// The program's message boxes as Qt's.
#include "win/qt/qt_message_box.h"

#include "win/qt/qt_application.h"
#include "win/qt/qt_look.h"

#include <QAbstractButton>

#include "win/backend.h"
#include "win/desktop_events.h"

namespace win::qt {

void MessageBoxes::Show(HWND box, const std::string& text, const std::string& caption,
                        UINT flags, std::function<void(int)> done) {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  switch (flags & MB_ICONMASK) {
    case MB_ICONHAND: icon = QMessageBox::Critical; break;
    case MB_ICONQUESTION: icon = QMessageBox::Question; break;
    case MB_ICONEXCLAMATION: icon = QMessageBox::Warning; break;
    case MB_ICONASTERISK: icon = QMessageBox::Information; break;
    default: break;
  }
  // Types other than the two below, MB_OK among them, keep this lone OK button.
  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: buttons = QMessageBox::Ok | QMessageBox::Cancel; break;
    case MB_RETRYCANCEL: buttons = QMessageBox::Retry | QMessageBox::Cancel; break;
    default: break;
  }
  auto* q = new QMessageBox(icon, Translated(caption), Translated(text), buttons);
  q->setObjectName("fennimaw-message-box");
  q->setFont(DialogFont());
  boxes_[box] = q;
  // Asking for winId() creates the native window now, so it is registered under `box` before
  // open() shows it.
  std::uint32_t id = std::uint32_t(q->winId());
  desktop_.AddOwnWindow(id, box);
  // Runs after Show has returned, hence the captures by value.
  QObject::connect(q, &QMessageBox::finished, [this, q, box, id, flags, done](int) {
    QAbstractButton* clicked = q->clickedButton();
    QMessageBox::StandardButton b = clicked ? q->standardButton(clicked) : QMessageBox::Cancel;
    // With no button clicked, the flags decide the answer and the Cancel put in `b` goes unused.
    int answer = !clicked                   ? DismissedAnswer(flags)
                 : b == QMessageBox::Ok    ? IDOK
                 : b == QMessageBox::Retry ? IDRETRY
                                           : IDCANCEL;
    // Both registrations go before `done` runs, so Shows(box) is already false there.
    desktop_.RemoveOwnWindow(id);
    boxes_.erase(box);
    // Deferred, because the box is still emitting finished() here.
    q->deleteLater();
    done(answer);
  });
  q->open();
  // The layer's window of the box takes the real box's place, so the window region holds it.
  if (!FramesKnown()) return;
  QRect frame = q->frameGeometry();
  // RECT's right and bottom are exclusive, while QRect::right() is one less: left 100 and width
  // 300 must give 400, not 399.
  events::OwnWindowPlaced(box, RECT{frame.left(), frame.top(), frame.x() + frame.width(),
                                    frame.y() + frame.height()});
}

}  // namespace win::qt
