// The server's services to the session: the bell, the screen saver, and one instance of the
// program per screen.
#include "win/x11/x11_desktop_state.h"

#include <xcb/screensaver.h>

namespace win::x11 {

void Desktop::Bell() {
  xcb_bell(s_->x.c, 0);
  // The bell has no reply to wait for, so unflushed it could sit in the output buffer.
  xcb_flush(s_->x.c);
}

bool Desktop::ScreenSaverTimeoutSet() {
  Reply<xcb_get_screen_saver_reply_t> r(
      Await(s_->x, xcb_get_screen_saver_reply, xcb_get_screen_saver(s_->x.c)));
  // A timeout of 0 means the saver is off; a failed reply also gives false.
  return r && r->timeout > 0;
}

void Desktop::SuspendScreenSaver(bool suspend) {
  SessionState& session = s_->session;
  // The server counts suspensions per client, so a repeated one would need a second resume.
  if (!s_->x.hasScreenSaver || session.suspended == suspend) return;
  xcb_screensaver_suspend(s_->x.c, suspend ? 1 : 0);
  session.suspended = suspend;
  xcb_flush(s_->x.c);
}

// Called again, it finds our own window as owner, sets nothing and still returns true.
bool Desktop::ClaimInstance() {
  SessionState& session = s_->session;
  const Connection& x = s_->x;
  if (session.instanceWindow == XCB_NONE) {
    session.instanceWindow = xcb_generate_id(x.c);
    xcb_create_window(x.c, 0, session.instanceWindow, x.root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    AddOwn(s_->own, session.instanceWindow, HWND());
  }
  // Without the grab, two programs starting together could both read no owner and both claim.
  xcb_grab_server(x.c);
  Reply<xcb_get_selection_owner_reply_t> owner(
      Await(x, xcb_get_selection_owner_reply, xcb_get_selection_owner(x.c, x.atoms[Instance])));
  bool free = owner && owner->owner == XCB_NONE;
  if (free)
    xcb_set_selection_owner(x.c, session.instanceWindow, x.atoms[Instance], XCB_CURRENT_TIME);
  Reply<xcb_get_selection_owner_reply_t> now(
      Await(x, xcb_get_selection_owner_reply, xcb_get_selection_owner(x.c, x.atoms[Instance])));
  xcb_ungrab_server(x.c);
  // Until the ungrab is sent, other clients stay frozen.
  xcb_flush(x.c);
  return now && now->owner == session.instanceWindow;
}

}  // namespace win::x11
