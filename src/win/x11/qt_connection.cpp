// Qt's own X connection, as the x11 backend asks after it and filters what it hears.
#include "win/x11/qt_connection.h"

#include "win/messages/queue_internal.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QByteArray>
#include <QGuiApplication>
#include <QScreen>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace win::x11 {

// xkill on the icon breaks Qt's connection and leaves ours.
bool QtConnectionBroken() {
  auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  return c && xcb_connection_has_error(c);
}

namespace {

// Passes Qt one change of the work area's properties on the root per allowance; the rest of
// a burst is dropped (our own connection reads the work area for the layer; Qt's copy only
// places its menus). Lives as long as the application.
class WorkAreaFilter final : public QAbstractNativeEventFilter {
 public:
  explicit WorkAreaFilter(xcb_connection_t* c) : workArea_(Atom(c, "_NET_WORKAREA")), desktop_(Atom(c, "_NET_CURRENT_DESKTOP")) {}

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* e = static_cast<const xcb_generic_event_t*>(message);
    if ((e->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
    const auto* ev = static_cast<const xcb_property_notify_event_t*>(message);
    if (ev->atom == XCB_NONE || (ev->atom != workArea_ && ev->atom != desktop_)) return false;
    if (PendingTerminationSignal() || !allowed_) return true;
    allowed_ = false;
    return false;
  }

  void Allow() { allowed_ = true; }

 private:
  static xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : XCB_NONE;
    std::free(r);
    return atom;
  }

  xcb_atom_t workArea_;
  xcb_atom_t desktop_;
  bool allowed_ = true;
};

WorkAreaFilter* filter = nullptr;

}  // namespace

void CoalesceQtWorkAreaChanges() {
  auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (filter || !x11 || !x11->connection()) return;
  filter = new WorkAreaFilter(x11->connection());
  qApp->installNativeEventFilter(filter);
}

void AllowQtWorkAreaChange() {
  if (filter) filter->Allow();
}

namespace {

void DropRootCrossings(xcb_connection_t* c) {
  constexpr std::uint32_t kCrossings = XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW;
  for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it)) {
    const xcb_window_t root = it.data->root;
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, root), nullptr);
    if (a && (a->your_event_mask & kCrossings)) {
      const std::uint32_t mask = a->your_event_mask & ~kCrossings;
      xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    }
    std::free(a);
  }
  xcb_flush(c);
}

}  // namespace

void QuietQtRootCrossings() {
  auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  if (!c) return;
  DropRootCrossings(c);
  // A screen Qt adds selects them again.
  QObject::connect(qApp, &QGuiApplication::screenAdded, qApp, [c] { DropRootCrossings(c); });
}

}  // namespace win::x11
