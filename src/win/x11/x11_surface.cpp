// The surface: the root, a virtual root, or an overlay of our own, chosen again whenever
// what the choice depends on changes (a compositor, a desktop shell's window, a virtual root,
// the screen's size).
#include "win/x11/x11_desktop_state.h"

#include "win/desktop_events.h"

#include <xcb/randr.h>
#include <xcb/xfixes.h>

#include <cstdio>
#include <vector>

namespace win::x11 {

bool CompositorRunning(DesktopState& s) {
  Reply<xcb_get_selection_owner_reply_t> r(
      Await(s, xcb_get_selection_owner_reply, xcb_get_selection_owner(s.c, s.atoms[NetWmCm])));
  return r && r->owner != XCB_NONE;
}

// A desktop shell's window that covers the whole screen hides whatever is drawn on the root
// (the topmost such, its frame under a window manager). Smaller desktop-type windows (a
// desktop widget) hide nothing and stay above the overlay. Our overlay, a desktop window
// itself where a window manager keeps it, and its frame are no shell.
const TopWindow* CoveringShell(const DesktopState& s) {
  for (auto w = s.windows.rbegin(); w != s.windows.rend(); ++w)
    if (w->desktopShell && w->mapped && w->id != s.surface && !s.own.count(w->id) && w->x <= 0 && w->y <= 0 &&
        w->x + w->width + 2 * w->border >= s.screenWidth &&
        w->y + w->height + 2 * w->border >= s.screenHeight)
      return &*w;
  return nullptr;
}

namespace {

// A virtual root (a window manager's big window standing in for the root) is named by
// __SWM_VROOT on one of the root's children. A name of no window (left by a program that
// died) is passed over, and said once.
xcb_window_t VirtualRoot(DesktopState& s) {
  std::vector<std::pair<xcb_window_t, xcb_window_t>> marks;  // the root's child, the window it names
  if (s.listRoot == s.root) {
    for (const TopWindow& w : s.windows)
      if (w.vrootMark != XCB_NONE) marks.emplace_back(w.id, w.vrootMark);
  } else {
    Reply<xcb_query_tree_reply_t> tree(Await(s, xcb_query_tree_reply, xcb_query_tree(s.c, s.root)));
    if (tree) {
      xcb_window_t* kids = xcb_query_tree_children(tree.get());
      std::vector<xcb_get_property_cookie_t> cookies;
      for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
        cookies.push_back(xcb_get_property(s.c, 0, kids[i], s.atoms[SwmVroot], XCB_ATOM_WINDOW, 0, 1));
      for (std::size_t i = 0; i < cookies.size(); ++i)
        if (xcb_window_t mark = WindowOf(s, cookies[i]); mark != XCB_NONE) marks.emplace_back(kids[i], mark);
    }
  }
  s.vrootHolder = XCB_NONE;
  for (auto [holder, mark] : marks) {
    if (s.staleMarks.count(mark) || mark == s.root) continue;
    Reply<xcb_get_geometry_reply_t> g(Await(s, xcb_get_geometry_reply, xcb_get_geometry(s.c, mark)));
    if (g) {
      s.vrootHolder = holder;
      if (holder != s.root && holder != mark) {  // its mark taken away gives the root back
        std::uint32_t properties = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(s.c, holder, XCB_CW_EVENT_MASK, &properties);
      }
      return mark;
    }
    s.staleMarks.insert(mark);
    std::fprintf(stderr, "fennimaw: __SWM_VROOT names window 0x%x, which does not exist; drawing on the root\n",
                 unsigned(mark));
  }
  return s.root;
}

// The first virtual-root mark not yet known to name no window.
bool HasFreshMark(const DesktopState& s) {
  for (const TopWindow& w : s.windows)
    if (w.probed && w.vrootMark != XCB_NONE && w.vrootMark != s.root && !s.staleMarks.count(w.vrootMark))
      return true;
  return false;
}

}  // namespace

// Decides the surface from the desktop as it is now and makes it so.
void ChooseSurface(DesktopState& s) {
  s.surfaceInDoubt = false;
  xcb_window_t surfaceBefore = s.surface;
  xcb_window_t listRoot = VirtualRoot(s);
  if (listRoot != s.listRoot) {
    DropOverlay(s);
    ListWindowsOf(s, listRoot);
  }
  const TopWindow* shell = CoveringShell(s);
  bool shellChanged = (shell ? shell->id : XCB_NONE) != s.shellSeen;
  s.shellSeen = shell ? shell->id : XCB_NONE;
  bool overlay = s.choice == SurfaceChoice::Overlay ||
                 (s.choice == SurfaceChoice::Automatic && (s.compositor || shell));
  // An overlay of a kind the traits no longer ask for is made again.
  if (s.overlay && (s.overlayManaged != OverlayKeptByManager(s.traits) ||
                    s.overlayWantsArgb != OverlayTransparent(s.traits, shell != nullptr)))
    DropOverlay(s);
  // An overlay already up under a compositor takes the picture of a shell that came or went
  // (the compositor keeps the shell's window readable beneath it).
  if (overlay && s.overlay && shellChanged) SetOverlayBackground(s);
  if (overlay && !s.overlay) CreateOverlay(s);
  if (!overlay) DropOverlay(s);
  if (!s.overlay) s.surface = s.listRoot;
  for (xcb_window_t id : s.aboveSurface) StackAboveSurface(s, id);
  if (s.surface != surfaceBefore) {
    s.changed = true;
    events::SurfaceReplaced();
    for (auto& [id, frame] : s.grounds) ShowGround(s, id, frame);  // the new surface's ground
  }
}

namespace {

void ResizeScreen(DesktopState& s, int width, int height) {
  if (width == s.screenWidth && height == s.screenHeight) return;
  s.screenWidth = width, s.screenHeight = height;
  if (s.overlay) {
    std::uint32_t size[] = {std::uint32_t(width), std::uint32_t(height)};
    xcb_configure_window(s.c, s.surface, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
  }
  events::DesktopResized();
  s.changed = true;
  s.surfaceInDoubt = true;  // a shell's window may cover the new size or no longer
}

}  // namespace

// The events that bear on the surface rather than on the window list.
void FollowEvent(DesktopState& s, xcb_generic_event_t* e) {
  std::uint8_t type = e->response_type & ~0x80;
  if (s.hasXfixes && type == s.xfixesEvent + XCB_XFIXES_SELECTION_NOTIFY) {
    auto* ev = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(e);
    if (ev->selection != s.atoms[NetWmCm]) return;
    s.compositor = ev->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER && ev->owner != XCB_NONE;
    s.surfaceInDoubt = s.traitsInDoubt = true;
    return;
  }
  if (s.hasRandr && type == s.randrEvent + XCB_RANDR_SCREEN_CHANGE_NOTIFY) {
    auto* ev = reinterpret_cast<xcb_randr_screen_change_notify_event_t*>(e);
    if (ev->root != s.root) return;
    s.monitorsInDoubt = true;  // RandR tells of monitors set or taken away so as well
    bool turned = ev->rotation & (XCB_RANDR_ROTATION_ROTATE_90 | XCB_RANDR_ROTATION_ROTATE_270);
    ResizeScreen(s, turned ? ev->height : ev->width, turned ? ev->width : ev->height);
    return;
  }
  switch (type) {
    case XCB_REPARENT_NOTIFY: {
      // A client going into a frame tells which frame is whose.
      auto* ev = reinterpret_cast<xcb_reparent_notify_event_t*>(e);
      if (ev->event == s.listRoot && s.overlay && ev->window == s.surface) {
        for (xcb_window_t id : s.aboveSurface) StackAboveSurface(s, id);
        // A manager's frame round it takes no input either: a click on the bare desktop
        // reaches the desktop shell.
        if (ev->parent != s.listRoot && ev->parent != s.root)
          for (xcb_window_t w = ev->parent; w != XCB_NONE && w != s.listRoot && w != s.root;) {
            TakeNoInput(s, w);
            Reply<xcb_query_tree_reply_t> tree(Await(s, xcb_query_tree_reply, xcb_query_tree(s.c, w)));
            w = tree ? tree->parent : XCB_NONE;
          }
      }
      if (ev->event == s.listRoot) {
        for (auto it = s.frameClient.begin(); it != s.frameClient.end();)
          it = it->second == ev->window ? s.frameClient.erase(it) : std::next(it);
        if (ev->parent != s.listRoot && Find(s, ev->parent)) s.frameClient[ev->parent] = ev->window;
      }
      if (s.listRoot != s.root && ev->event == s.root) s.surfaceInDoubt = true;
      break;
    }
    case XCB_DESTROY_NOTIFY: {
      auto* ev = reinterpret_cast<xcb_destroy_notify_event_t*>(e);
      s.frameClient.erase(ev->window);
      if (ev->window == s.traits.checkWindow) s.traitsInDoubt = true;  // the window manager ended
      if (s.listRoot != s.root && ev->event == s.root) s.surfaceInDoubt = true;
      break;
    }
    case XCB_PROPERTY_NOTIFY: {
      auto* ev = reinterpret_cast<xcb_property_notify_event_t*>(e);
      if (s.overlay && ev->window == s.root &&
          (ev->atom == s.atoms[XRootPmapId] || ev->atom == s.atoms[EsetrootPmapId]))
        SetOverlayBackground(s);
      if (ev->window == s.root &&
          (ev->atom == s.atoms[NetSupportingWmCheck] || ev->atom == s.atoms[NetSupported] ||
           ev->atom == s.atoms[XRootPmapId] || ev->atom == s.atoms[EsetrootPmapId]))
        s.traitsInDoubt = true;
      if (ev->atom == s.atoms[SwmVroot]) {
        if (s.listRoot != s.root) s.surfaceInDoubt = true;
        else if (TopWindow* w = Find(s, ev->window)) w->probed = false, s.changed = true;
      }
      break;
    }
    // Under a virtual root, the root's own children are heard too: the virtual root may go.
    case XCB_CREATE_NOTIFY:
    case XCB_MAP_NOTIFY:
    case XCB_UNMAP_NOTIFY: {
      auto* ev = reinterpret_cast<xcb_map_notify_event_t*>(e);  // `event` comes first in each
      if (s.listRoot != s.root && ev->event == s.root) s.surfaceInDoubt = true;
      break;
    }
    default: break;
  }
}

// After the window list is up to date: the surface follows what has changed, the overlay
// stays at the bottom, our icon above it. True when the layer has news.
bool FollowDesktop(DesktopState& s) {
  if (s.window.window != XCB_NONE) return false;
  if (s.traitsInDoubt) {
    s.traitsInDoubt = false;
    if (DesktopTraits now = ReadTraits(s); !(now == s.traits)) {
      s.traits = now;
      s.surfaceInDoubt = true;
    }
  }
  const TopWindow* shell = CoveringShell(s);
  if ((shell ? shell->id : XCB_NONE) != s.shellSeen) s.surfaceInDoubt = true;
  if (s.listRoot == s.root && HasFreshMark(s)) s.surfaceInDoubt = true;
  if (s.surfaceInDoubt) ChooseSurface(s);
  if (s.overlay) KeepOverlayDown(s, false);
  if (OwnBelowSurface(s))
    for (xcb_window_t id : s.aboveSurface) StackAboveSurface(s, id);
  return s.changed;
}

}  // namespace win::x11
