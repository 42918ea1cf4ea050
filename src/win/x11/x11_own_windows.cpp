// The program's own windows on the desktop: never foreign, watched for what another client
// does to them, kept just above the surface (the icon), and showing the surface's background
// where they leave their pixels unpainted.
#include "win/x11/x11_desktop_state.h"

#include <algorithm>

namespace win::x11 {

// One of our windows shows, where it leaves its pixels unpainted, what the surface shows
// there: on the root (or a window of ours), the parent's background in its alignment
// (ParentRelative), also on an overlay whose background is the root's own; on an overlay
// with a picture of its own (it is no parent of ours), that picture cut to the window's place.
void ShowGround(DesktopState& s, xcb_window_t id, const RECT& frame) {
  if (!s.overlay || s.overlayPixmap == XCB_NONE) {
    std::uint32_t parentRelative = XCB_BACK_PIXMAP_PARENT_RELATIVE;
    xcb_change_window_attributes(s.c, id, XCB_CW_BACK_PIXMAP, &parentRelative);
  } else if (frame.right > frame.left && frame.bottom > frame.top) {
    xcb_pixmap_t cut = xcb_generate_id(s.c);
    std::uint16_t w = std::uint16_t(frame.right - frame.left), h = std::uint16_t(frame.bottom - frame.top);
    xcb_create_pixmap(s.c, s.screen->root_depth, cut, s.root, w, h);
    xcb_copy_area(s.c, s.overlayPixmap, cut, s.gc, std::int16_t(frame.left), std::int16_t(frame.top), 0, 0, w, h);
    xcb_change_window_attributes(s.c, id, XCB_CW_BACK_PIXMAP, &cut);
    xcb_free_pixmap(s.c, cut);  // the window keeps it
  }
  xcb_clear_area(s.c, 0, id, 0, 0, 0, 0);
}

namespace {

// The window our windows kept above the surface lie just above: the overlay, else a desktop
// shell's window; none: the bottom. Above it, and
// below every other program's window, a window manager may keep an input-only window of its
// own over the whole screen (mutter's guard window, below which it keeps what it hides):
// our windows go above that too, or the guard takes their clicks.
xcb_window_t Floor(const DesktopState& s) {
  xcb_window_t floor = s.overlay ? s.surface : XCB_NONE;
  if (floor == XCB_NONE)
    if (const TopWindow* shell = CoveringShell(s)) floor = shell->id;
  // An overlay not heard of yet lies where we put it, at the bottom or over the shell.
  bool above = floor == XCB_NONE || !std::any_of(s.windows.begin(), s.windows.end(),
                                                 [&](const TopWindow& w) { return w.id == floor; });
  for (const TopWindow& w : s.windows) {
    if (!above) {
      above = w.id == floor;
      continue;
    }
    if (IsWall(FactsOf(s, w))) break;
    if (w.probed && w.mapped && !w.inputOutput && !s.own.count(w.id) && w.x <= 0 && w.y <= 0 &&
        w.x + w.width >= s.screenWidth && w.y + w.height >= s.screenHeight)
      floor = w.id;
  }
  return floor;
}

}  // namespace

// Our windows kept above the surface (the icon) go just above their floor, else at the
// bottom. Where the overlay is a window manager's desktop window, that manager (KWin, xfwm4)
// paints our override-redirect windows above every window it manages, whatever the X
// stacking: there they go on top, so that a click lands where the user sees them (stacked
// low, the overlay's frame took their clicks under xfwm4, and KWin lost the restore of a
// dialog transient for the icon).
void StackAboveSurface(DesktopState& s, xcb_window_t id) {
  if (s.overlayManaged) {
    std::uint32_t top[] = {XCB_STACK_MODE_ABOVE};
    xcb_configure_window(s.c, id, XCB_CONFIG_WINDOW_STACK_MODE, top);
    return;
  }
  xcb_window_t sibling = Floor(s);
  // Our windows are the real root's children: under a virtual root they go just above it.
  if (s.listRoot != s.root) sibling = s.vrootHolder;
  if (sibling != XCB_NONE) {
    std::uint32_t stack[] = {sibling, XCB_STACK_MODE_ABOVE};
    xcb_configure_window(s.c, id, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, stack);
  } else {
    std::uint32_t stack[] = {XCB_STACK_MODE_BELOW};
    xcb_configure_window(s.c, id, XCB_CONFIG_WINDOW_STACK_MODE, stack);
  }
}

// Whether one of the windows kept above the surface has come to lie below their floor.
bool OwnBelowSurface(const DesktopState& s) {
  if (s.listRoot != s.root || s.overlayManaged) return false;  // not in the list, or on top
  xcb_window_t floor = Floor(s);
  if (floor == XCB_NONE) return false;
  for (const TopWindow& w : s.windows) {
    if (w.id == floor) return false;
    if (s.aboveSurface.count(w.id)) return true;
  }
  return false;
}

// Another client's doing to one of our watched windows, kept until the events are read.
void NoteOwnWindowEvent(DesktopState& s, const xcb_generic_event_t* e) {
  auto note = [&s](xcb_window_t event, xcb_window_t window, Desktop::OwnWindowChange change, RECT now) {
    if (event != window || !s.watched.count(window)) return;  // only what the watch itself heard
    s.reports.push_back(DesktopState::Report{window, change, now});
  };
  switch (e->response_type & ~0x80) {
    case XCB_DESTROY_NOTIFY: {
      auto* ev = reinterpret_cast<const xcb_destroy_notify_event_t*>(e);
      note(ev->event, ev->window, Desktop::OwnWindowChange::Destroyed, RECT{});
      break;
    }
    case XCB_UNMAP_NOTIFY: {
      auto* ev = reinterpret_cast<const xcb_unmap_notify_event_t*>(e);
      note(ev->event, ev->window, Desktop::OwnWindowChange::Unmapped, RECT{});
      break;
    }
    case XCB_CONFIGURE_NOTIFY: {
      auto* ev = reinterpret_cast<const xcb_configure_notify_event_t*>(e);
      note(ev->event, ev->window, Desktop::OwnWindowChange::Moved,
           RECT{ev->x, ev->y, ev->x + ev->width, ev->y + ev->height});
      break;
    }
    default: break;
  }
}

void Desktop::AddOwnWindow(std::uint32_t id, HWND hwnd) {
  s_->own[id] = hwnd;
  s_->changed = true;
}

void Desktop::RemoveOwnWindow(std::uint32_t id) {
  s_->grounds.erase(id);
  if (s_->watched.erase(id)) {
    std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(s_->c, id, XCB_CW_EVENT_MASK, &none);
  }
  auto found = s_->own.find(id);
  if (found == s_->own.end()) return;
  HWND hwnd = found->second;
  s_->aboveSurface.erase(id);
  // Its frames go with it.
  for (auto it = s_->own.begin(); it != s_->own.end();)
    it = it->first == id || (hwnd && it->second == hwnd) ? s_->own.erase(it) : std::next(it);
  s_->changed = true;
}

void Desktop::PlaceAboveSurface(std::uint32_t id) {
  s_->aboveSurface.insert(id);
  StackAboveSurface(*s_, id);
  xcb_flush(s_->c);
}

void Desktop::WatchOwnWindow(std::uint32_t id, OwnWindowListener listener) {
  s_->watched[id] = DesktopState::Watched{std::move(listener)};
  std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(s_->c, id, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(s_->c);
}

void Desktop::ShowSurfaceBackground(std::uint32_t id, const RECT& frame) {
  auto it = s_->grounds.find(id);
  if (it != s_->grounds.end() && it->second == frame) return;
  s_->grounds[id] = frame;
  ShowGround(*s_, id, frame);
  xcb_flush(s_->c);
}

void Desktop::RestoreOwnWindow(std::uint32_t id, const RECT& place) {
  std::uint32_t xy[] = {std::uint32_t(place.left), std::uint32_t(place.top)};
  xcb_configure_window(s_->c, id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, xy);
  xcb_map_window(s_->c, id);
  PlaceAboveSurface(id);
}

}  // namespace win::x11
