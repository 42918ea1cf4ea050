// The surface: the root, a virtual root, or an overlay of our own, chosen again whenever
// what the choice depends on changes (a compositor, a desktop shell's window, a virtual root,
// the screen's size).
#include "win/x11/x11_surface.h"

#include "win/desktop_events.h"
#include "win/x11/x11_own_windows.h"
#include "win/x11/x11_traits.h"
#include "win/x11/x11_window_list.h"

#include <cstdio>
#include <vector>

namespace win::x11 {

namespace {

void MakeGc(SurfaceState& surface, const Connection& x, xcb_drawable_t on) {
  surface.gc = xcb_generate_id(x.c);
  std::uint32_t gcValues[] = {XCB_GX_COPY, 0};
  xcb_create_gc(x.c, surface.gc, on, XCB_GC_FUNCTION | XCB_GC_GRAPHICS_EXPOSURES, gcValues);
}

// All that was drawn on the surface is gone: what a pattern keeps is painted again.
void ExposeAll(const SurfaceState& surface) {
  events::DesktopExposed(Region(RECT{0, 0, surface.screenWidth, surface.screenHeight}));
}

}  // namespace

void OpenSurface(SurfaceState& surface, const Connection& x, Traits& traits, WindowList& list,
                 OwnWindows& own, SurfaceChoice choice) {
  surface.choice = choice;
  surface.screenWidth = x.screen->width_in_pixels,
  surface.screenHeight = x.screen->height_in_pixels;
  // The model first, without touching the layer: what it holds decides the surface.
  ListWindowsOf(list, x, own, surface, x.root);
  // The root's background read before anything is drawn on it, while it shows (a
  // compositor that starts later hides it).
  if (!traits.compositor) ReadRootPixel(surface, x, list);
  ChooseSurface(surface, x, traits, list, own);
  MakeGc(surface, x, x.root);
}

void OpenWindowDesktop(SurfaceState& surface, const Connection& x, WindowList& list, int width,
                       int height) {
  surface.choice = SurfaceChoice::Window;
  surface.window =
      CreateWindowDesktop(x.c, x.screen, width, height, x.format.bitsPerPixel, x.format.msbFirst,
                          x.maxRequestBytes, [&x, &surface](std::uint32_t rgb) {
                            return ScreenPixel(surface.palette, x, rgb);
                          });
  surface.surface = surface.window.window;
  surface.windowWidth = width, surface.windowHeight = height;
  MakeGc(surface, x, surface.surface);
  ListNothingUnder(list, surface.window.window);
}

// A desktop shell's window that covers the whole screen hides whatever is drawn on the root
// (the topmost such, its frame under a window manager). Smaller desktop-type windows (a
// desktop widget) hide nothing and stay above the overlay. Our overlay, a desktop window
// itself where a window manager keeps it, and its frame are no shell.
const TopWindow* CoveringShell(const WindowList& list, const OwnWindows& own,
                               const SurfaceState& surface) {
  for (auto w = list.windows.rbegin(); w != list.windows.rend(); ++w) {
    const RECT box = OuterBox(*w);
    if (w->desktopShell && w->mapped && w->id != surface.surface && !own.ids.count(w->id) &&
        box.left <= 0 && box.top <= 0 && box.right >= surface.screenWidth &&
        box.bottom >= surface.screenHeight)
      return &*w;
  }
  return nullptr;
}

namespace {

// A virtual root (a window manager's big window standing in for the root) is named by
// __SWM_VROOT on one of the root's children. A name of no window (left by a program that
// died) is passed over, and said once.
xcb_window_t VirtualRoot(SurfaceState& surface, const Connection& x, const WindowList& list) {
  std::vector<std::pair<xcb_window_t, xcb_window_t>>
      marks;  // the root's child, the window it names
  if (list.listRoot == x.root) {
    for (const TopWindow& w : list.windows)
      if (w.vrootMark != XCB_NONE) marks.emplace_back(w.id, w.vrootMark);
  } else {
    Reply<xcb_query_tree_reply_t> tree(Await(x, xcb_query_tree_reply, xcb_query_tree(x.c, x.root)));
    if (tree) {
      xcb_window_t* kids = xcb_query_tree_children(tree.get());
      std::vector<xcb_get_property_cookie_t> cookies;
      for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
        cookies.push_back(
            xcb_get_property(x.c, 0, kids[i], x.atoms[SwmVroot], XCB_ATOM_WINDOW, 0, 1));
      for (std::size_t i = 0; i < cookies.size(); ++i)
        if (xcb_window_t mark = WindowOf(x, cookies[i]); mark != XCB_NONE)
          marks.emplace_back(kids[i], mark);
    }
  }
  surface.vrootHolder = XCB_NONE;
  for (auto [holder, mark] : marks) {
    if (surface.staleMarks.count(mark) || mark == x.root) continue;
    Reply<xcb_get_geometry_reply_t> g(
        Await(x, xcb_get_geometry_reply, xcb_get_geometry(x.c, mark)));
    if (g) {
      surface.vrootHolder = holder;
      if (holder != x.root && holder != mark) {  // its mark taken away gives the root back
        std::uint32_t properties = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(x.c, holder, XCB_CW_EVENT_MASK, &properties);
      }
      return mark;
    }
    surface.staleMarks.insert(mark);
    std::fprintf(
        stderr,
        "fennimaw: __SWM_VROOT names window 0x%x, which does not exist; drawing on the root\n",
        unsigned(mark));
  }
  return x.root;
}

// The first virtual-root mark not yet known to name no window.
bool HasFreshMark(const SurfaceState& surface, const Connection& x, const WindowList& list) {
  for (const TopWindow& w : list.windows)
    if (w.probed && w.vrootMark != XCB_NONE && w.vrootMark != x.root &&
        !surface.staleMarks.count(w.vrootMark))
      return true;
  return false;
}

// The root or a virtual root the surface leaves outlives it: what a pattern drew there is
// wiped at once (its background repainted), or it stays on the screen wherever the root
// shows through (an overlay's erasure under a compositor shows the root's own pixels). It
// goes before the overlay reads the screen for its picture or maps.
void WipeLeftWindow(const Connection& x, xcb_window_t before, bool& wiped) {
  if (wiped || before == XCB_NONE) return;
  wiped = true;
  xcb_clear_area(x.c, 0, before, 0, 0, 0, 0);  // an error if a virtual root is gone, ignored
}

}  // namespace

void ChooseSurface(SurfaceState& surface, const Connection& x, Traits& traits, WindowList& list,
                   OwnWindows& own) {
  surface.inDoubt = false;
  const bool compositorChanged = surface.composited != traits.compositor;
  surface.composited = traits.compositor;
  xcb_window_t surfaceBefore = surface.surface;
  // An overlay we leave is destroyed, and what it showed with it.
  bool wiped = surface.overlay.up;
  xcb_window_t listRoot = VirtualRoot(surface, x, list);
  if (listRoot != list.listRoot) {
    WipeLeftWindow(x, surfaceBefore, wiped);
    DropOverlay(surface, x, list);
    ListWindowsOf(list, x, own, surface, listRoot);
  }
  const TopWindow* shell = CoveringShell(list, own, surface);
  bool shellChanged = (shell ? shell->id : XCB_NONE) != surface.shellSeen;
  surface.shellSeen = shell ? shell->id : XCB_NONE;
  bool overlay = surface.choice == SurfaceChoice::Overlay ||
                 (surface.choice == SurfaceChoice::Automatic && (traits.compositor || shell));
  // An overlay of a kind the traits no longer ask for is made again.
  if (surface.overlay.up && (surface.overlay.managed != OverlayKeptByManager(traits) ||
                             surface.overlay.wantsArgb != OverlayTransparent(traits, shell != nullptr)))
    DropOverlay(surface, x, list);
  // An overlay already up under a compositor takes the picture of a shell that came or went
  // (the compositor keeps the shell's window readable beneath it), and one that stays as a
  // compositor comes or goes the background that paints there.
  if (overlay && surface.overlay.up && (shellChanged || compositorChanged)) {
    if (compositorChanged && !surface.rootPixel) ReadRootPixel(surface, x, list);
    SetOverlayBackground(surface, x, list, own);
    if (compositorChanged) ExposeAll(surface);  // the new background wiped the overlay
  }
  if (overlay && !surface.overlay.up) {
    WipeLeftWindow(x, surfaceBefore, wiped);
    // Read again while the root shows (it was read as the surface opened); under a
    // compositor what was read before it came.
    if ((!traits.compositor && surfaceBefore != XCB_NONE) || !surface.rootPixel)
      ReadRootPixel(surface, x, list);
    CreateOverlay(surface, x, traits, list, own);
  }
  if (!overlay) DropOverlay(surface, x, list);
  if (!surface.overlay.up) surface.surface = list.listRoot;
  StackAllAboveSurface(own, x, surface, list);
  if (surface.surface != surfaceBefore) {
    WipeLeftWindow(x, surfaceBefore, wiped);
    MarkChanged(list);
    events::SurfaceReplaced();
    ShowGrounds(own, x, surface);  // the new surface's ground
    ExposeAll(surface);            // which holds nothing of what was drawn on the old one
  }
}

// The overlay takes the new picture as its background (which wipes it); on the root the
// setter has painted it itself, over whatever was drawn. Our windows' grounds show the new
// picture at once.
void FollowWallpaper(SurfaceState& surface, const Connection& x, const WindowList& list,
                     const OwnWindows& own) {
  if (surface.window.window != XCB_NONE) return;
  if (surface.overlay.up) SetOverlayBackground(surface, x, list, own);
  else ShowGrounds(own, x, surface);
  ExposeAll(surface);
}

void Doubt(SurfaceState& surface) { surface.inDoubt = true; }

void NoteRootChild(SurfaceState& surface, const Connection& x, const WindowList& list,
                   xcb_window_t event) {
  if (list.listRoot != x.root && event == x.root) surface.inDoubt = true;
}

void ResizeScreen(SurfaceState& surface, const Connection& x, WindowList& list, int width,
                  int height) {
  if (width == surface.screenWidth && height == surface.screenHeight) return;
  surface.screenWidth = width, surface.screenHeight = height;
  if (surface.overlay.up) {
    std::uint32_t size[] = {std::uint32_t(width), std::uint32_t(height)};
    xcb_configure_window(x.c, surface.surface, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         size);
  }
  events::DesktopResized();
  MarkChanged(list);
  surface.inDoubt = true;  // a shell's window may cover the new size or no longer
}

bool ResizeWindowDesktop(SurfaceState& surface, const xcb_configure_notify_event_t& ev) {
  if (surface.window.window == XCB_NONE || ev.window != surface.window.window ||
      ev.event != ev.window)
    return false;
  surface.windowWidth = ev.width, surface.windowHeight = ev.height;
  events::DesktopResized();
  return true;
}

bool FollowDesktop(SurfaceState& surface, const Connection& x, Traits& traits, WindowList& list,
                   OwnWindows& own) {
  if (surface.window.window != XCB_NONE) return false;
  if (RefreshTraits(traits, x)) surface.inDoubt = true;
  const TopWindow* shell = CoveringShell(list, own, surface);
  if ((shell ? shell->id : XCB_NONE) != surface.shellSeen) surface.inDoubt = true;
  if (list.listRoot == x.root && HasFreshMark(surface, x, list)) surface.inDoubt = true;
  if (surface.inDoubt) ChooseSurface(surface, x, traits, list, own);
  if (surface.overlay.up) KeepOverlayDown(surface, x, list, own, false);
  if (OwnBelowSurface(own, x, surface, list)) StackAllAboveSurface(own, x, surface, list);
  return list.changed;
}

}  // namespace win::x11
