// The server's services to the session: the bell, the screen saver, and one instance of the
// program per screen.
#include "win/x11/x11_desktop_state.h"

#include <xcb/screensaver.h>

namespace win::x11 {

void Desktop::Bell() {
  // Zero percent rings at the server's base volume; the flush sends it now instead of leaving it
  // buffered.
  xcb_bell(s_->c, 0);
  xcb_flush(s_->c);
}

bool Desktop::ScreenSaverTimeoutSet() {
  Reply<xcb_get_screen_saver_reply_t> r(
      Await(*s_, xcb_get_screen_saver_reply, xcb_get_screen_saver(s_->c)));
  // A timeout of 0 means the saver is disabled; a failed reply also gives false.
  return r && r->timeout > 0;
}

void Desktop::SuspendScreenSaver(bool suspend) {
  // The server counts suspends per client, so repeats are dropped to let one resume undo one
  // suspend.
  if (!s_->hasScreenSaver || s_->suspended == suspend) return;
  xcb_screensaver_suspend(s_->c, suspend ? 1 : 0);
  s_->suspended = suspend;
  xcb_flush(s_->c);
}

bool Desktop::ClaimInstance() {
  DesktopState& s = *s_;
  if (s.instanceWindow == XCB_NONE) {
    s.instanceWindow = xcb_generate_id(s.c);
    xcb_create_window(s.c, 0, s.instanceWindow, s.root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    // The null handle marks the window as ours while adding nothing to the layer's stacking order.
    s.own[s.instanceWindow] = HWND();
  }
  // The grab keeps another client from taking the selection between the query and the claim.
  xcb_grab_server(s.c);
  Reply<xcb_get_selection_owner_reply_t> owner(
      Await(s, xcb_get_selection_owner_reply, xcb_get_selection_owner(s.c, s.atoms[Instance])));
  bool free = owner && owner->owner == XCB_NONE;
  if (free) xcb_set_selection_owner(s.c, s.instanceWindow, s.atoms[Instance], XCB_CURRENT_TIME);
  // Reading the owner back confirms the claim, and a repeated call by the holder still returns
  // true.
  Reply<xcb_get_selection_owner_reply_t> now(
      Await(s, xcb_get_selection_owner_reply, xcb_get_selection_owner(s.c, s.atoms[Instance])));
  xcb_ungrab_server(s.c);
  // Until the ungrab leaves the buffer, other clients stay blocked.
  xcb_flush(s.c);
  return now && now->owner == s.instanceWindow;
}

}  // namespace win::x11
