// The program's own windows on the desktop: never foreign, watched for what another client
// does to them, kept just above the surface (the icon), and showing the surface's background
// where they leave their pixels unpainted.
#include "win/x11/x11_desktop_state.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace win::x11 {

void AddOwn(OwnWindows& own, xcb_window_t id, HWND hwnd) { own.ids[id] = hwnd; }

bool RemoveOwn(OwnWindows& own, const Connection& x, xcb_window_t id) {
  own.grounds.erase(id);
  if (own.watched.erase(id)) {
    std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(x.c, id, XCB_CW_EVENT_MASK, &none);
  }
  auto found = own.ids.find(id);
  if (found == own.ids.end()) return false;
  HWND hwnd = found->second;
  own.aboveSurface.erase(id);
  // Its frames go with it.
  for (auto it = own.ids.begin(); it != own.ids.end();)
    it = it->first == id || (hwnd && it->second == hwnd) ? own.ids.erase(it) : std::next(it);
  return true;
}

void ForgetOwn(OwnWindows& own, xcb_window_t id) { own.ids.erase(id); }

void AdoptFrame(OwnWindows& own, xcb_window_t client, xcb_window_t frame) {
  if (auto it = own.ids.find(client); it != own.ids.end()) own.ids[frame] = it->second;
}

void AdoptFrames(OwnWindows& own, const std::map<xcb_window_t, xcb_window_t>& frameClient) {
  for (const auto& [frame, client] : frameClient) AdoptFrame(own, client, frame);
}

void NoteWatched(OwnWindows& own, xcb_window_t event, xcb_window_t window,
                 Desktop::OwnWindowChange change, const RECT& now) {
  if (event != window || !own.watched.count(window)) return;  // only what the watch itself heard
  own.reports.push_back(OwnWindows::Report{window, change, now});
}

std::vector<OwnWindows::Report> TakeReports(OwnWindows& own) {
  std::vector<OwnWindows::Report> reports = std::move(own.reports);
  own.reports.clear();
  return reports;
}

// One of our windows shows, where it leaves its pixels unpainted, what the surface shows
// there: on the root (or a window of ours), the parent's background in its alignment
// (ParentRelative), also on an overlay whose background is the root's own; on an overlay
// with a picture of its own (it is no parent of ours), that picture cut to the window's place.
void ShowGround(const Connection& x, const SurfaceState& surface, xcb_window_t id,
                const RECT& frame) {
  if (!surface.overlay.up || surface.overlay.pixmap == XCB_NONE) {
    std::uint32_t parentRelative = XCB_BACK_PIXMAP_PARENT_RELATIVE;
    xcb_change_window_attributes(x.c, id, XCB_CW_BACK_PIXMAP, &parentRelative);
  } else if (frame.right > frame.left && frame.bottom > frame.top) {
    xcb_pixmap_t cut = xcb_generate_id(x.c);
    std::uint16_t w = std::uint16_t(frame.right - frame.left),
                  h = std::uint16_t(frame.bottom - frame.top);
    xcb_create_pixmap(x.c, x.screen->root_depth, cut, x.root, w, h);
    xcb_copy_area(x.c, surface.overlay.pixmap, cut, surface.gc, std::int16_t(frame.left),
                  std::int16_t(frame.top), 0, 0, w, h);
    xcb_change_window_attributes(x.c, id, XCB_CW_BACK_PIXMAP, &cut);
    xcb_free_pixmap(x.c, cut);  // the window keeps it
  }
  xcb_clear_area(x.c, 0, id, 0, 0, 0, 0);
}

void ShowGrounds(const OwnWindows& own, const Connection& x, const SurfaceState& surface) {
  for (const auto& [id, frame] : own.grounds) ShowGround(x, surface, id, frame);
}

namespace {

// The window our windows kept above the surface lie just above: the overlay, else a desktop
// shell's window; none: the bottom. Above it, and
// below every other program's window, a window manager may keep an input-only window of its
// own over the whole screen (mutter's guard window, below which it keeps what it hides):
// our windows go above that too, or the guard takes their clicks.
xcb_window_t Floor(const OwnWindows& own, const SurfaceState& surface, const WindowList& list) {
  xcb_window_t floor = surface.overlay.up ? surface.surface : XCB_NONE;
  if (floor == XCB_NONE)
    if (const TopWindow* shell = CoveringShell(list, own, surface)) floor = shell->id;
  // An overlay not heard of yet lies where we put it, at the bottom or over the shell.
  bool above = floor == XCB_NONE || !Find(list, floor);
  for (const TopWindow& w : list.windows) {
    if (!above) {
      above = w.id == floor;
      continue;
    }
    if (IsWall(FactsOf(w, own, surface))) break;
    if (w.probed && w.mapped && !w.inputOutput && !own.ids.count(w.id) && w.x <= 0 && w.y <= 0 &&
        w.x + w.width >= surface.screenWidth && w.y + w.height >= surface.screenHeight)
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
void StackAboveSurface(const Connection& x, const SurfaceState& surface, const WindowList& list,
                       const OwnWindows& own, xcb_window_t id) {
  if (surface.overlay.managed) {
    std::uint32_t top[] = {XCB_STACK_MODE_ABOVE};
    xcb_configure_window(x.c, id, XCB_CONFIG_WINDOW_STACK_MODE, top);
    return;
  }
  xcb_window_t sibling = Floor(own, surface, list);
  // Our windows are the real root's children: under a virtual root they go just above it.
  if (list.listRoot != x.root) sibling = surface.vrootHolder;
  if (sibling != XCB_NONE) {
    std::uint32_t stack[] = {sibling, XCB_STACK_MODE_ABOVE};
    xcb_configure_window(x.c, id, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, stack);
  } else {
    std::uint32_t stack[] = {XCB_STACK_MODE_BELOW};
    xcb_configure_window(x.c, id, XCB_CONFIG_WINDOW_STACK_MODE, stack);
  }
}

void StackAllAboveSurface(const OwnWindows& own, const Connection& x, const SurfaceState& surface,
                          const WindowList& list) {
  for (xcb_window_t id : own.aboveSurface) StackAboveSurface(x, surface, list, own, id);
}

// xfwm4 painted a window that was mapped as its compositor started below every window made
// later, whatever the X stacking and however it was restacked; a window reparented to the
// root it takes for a new one.
void PresentAgain(const OwnWindows& own, const Connection& x) {
  std::vector<std::pair<xcb_window_t, xcb_get_geometry_cookie_t>> asked;
  for (xcb_window_t id : own.aboveSurface) asked.emplace_back(id, xcb_get_geometry(x.c, id));
  for (auto [id, cookie] : asked)
    if (Reply<xcb_get_geometry_reply_t> g(Await(x, xcb_get_geometry_reply, cookie)); g && g->root != XCB_NONE)
      xcb_reparent_window(x.c, id, x.root, g->x, g->y);
}

bool OwnBelowSurface(const OwnWindows& own, const Connection& x, const SurfaceState& surface,
                     const WindowList& list) {
  if (list.listRoot != x.root || surface.overlay.managed)
    return false;  // not in the list, or on top
  xcb_window_t floor = Floor(own, surface, list);
  if (floor == XCB_NONE) return false;
  for (const TopWindow& w : list.windows) {
    if (w.id == floor) return false;
    if (own.aboveSurface.count(w.id)) return true;
  }
  return false;
}

void Desktop::AddOwnWindow(std::uint32_t id, HWND hwnd) {
  AddOwn(s_->own, id, hwnd);
  MarkChanged(s_->list);
}

void Desktop::RemoveOwnWindow(std::uint32_t id) {
  if (RemoveOwn(s_->own, s_->x, id)) MarkChanged(s_->list);
}

void Desktop::PlaceAboveSurface(std::uint32_t id) {
  s_->own.aboveSurface.insert(id);
  StackAboveSurface(s_->x, s_->surface, s_->list, s_->own, id);
  xcb_flush(s_->x.c);
}

void Desktop::WatchOwnWindow(std::uint32_t id, OwnWindowListener listener) {
  s_->own.watched[id] = OwnWindows::Watched{std::move(listener)};
  std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(s_->x.c, id, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(s_->x.c);
}

void Desktop::ShowSurfaceBackground(std::uint32_t id, const RECT& frame) {
  OwnWindows& own = s_->own;
  auto it = own.grounds.find(id);
  if (it != own.grounds.end() && it->second == frame) return;
  own.grounds[id] = frame;
  ShowGround(s_->x, s_->surface, id, frame);
  xcb_flush(s_->x.c);
}

void Desktop::RestoreOwnWindow(std::uint32_t id, const RECT& place) {
  std::uint32_t xy[] = {std::uint32_t(place.left), std::uint32_t(place.top)};
  xcb_configure_window(s_->x.c, id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, xy);
  xcb_map_window(s_->x.c, id);
  PlaceAboveSurface(id);
}

}  // namespace win::x11
