// The mirror of the list root's children, bottom first, as the server tells of them, and the
// layer's foreign windows brought in line with it (reported up as desktop events).
// Invariant: each entry's `hwnd` is a live foreign window exactly while the entry counts as
// another program's window.
#include "win/x11/x11_window_list.h"

#include "win/desktop_events.h"
#include "win/x11/x11_own_windows.h"
#include "win/x11/x11_surface.h"

#include <algorithm>
#include <vector>

namespace win::x11 {

// Both overloads scan from the bottom and give null for an id that is not listed, which the Note
// functions take as news to be passed over.
const TopWindow* Find(const WindowList& list, xcb_window_t id) {
  for (const TopWindow& w : list.windows)
    if (w.id == id) return &w;
  return nullptr;
}

// The pointer is into the vector itself: adding, removing or restacking an entry can leave it
// dangling or on another window, so callers write through it first.
TopWindow* Find(WindowList& list, xcb_window_t id) {
  for (TopWindow& w : list.windows)
    if (w.id == id) return &w;
  return nullptr;
}

namespace {

void Remove(WindowList& list, xcb_window_t id) {
  auto it = std::find_if(list.windows.begin(), list.windows.end(),
                         [&](const TopWindow& w) { return w.id == id; });
  if (it == list.windows.end()) return;
  // The entry holds the handle the layer knows the window by, so the layer is told before the
  // entry is erased.
  if (it->hwnd) events::WindowWent(it->hwnd);
  list.windows.erase(it);
  MarkChanged(list);
}

}  // namespace

void Restack(WindowList& list, xcb_window_t id, xcb_window_t sibling) {
  auto& ws = list.windows;
  auto it = std::find_if(ws.begin(), ws.end(), [&](const TopWindow& w) { return w.id == id; });
  if (it == ws.end()) return;
  // The whole entry travels, with its handle and what was probed, so a restack costs neither a new
  // probe nor a new window in the layer.
  TopWindow moved = *it;
  ws.erase(it);
  auto at = ws.begin();
  if (sibling != XCB_NONE) {
    auto sib =
        std::find_if(ws.begin(), ws.end(), [&](const TopWindow& w) { return w.id == sibling; });
    // Looked up after the erase, which shifts the entries. With A, B, C bottom first, putting A
    // above B leaves B, C, then inserts before C: B, A, C. A sibling that is not listed puts the
    // window on top.
    at = sib == ws.end() ? ws.end() : sib + 1;
  }
  ws.insert(at, moved);
  MarkChanged(list);
}

void MarkChanged(WindowList& list) {
  list.changed = true;
  // ReportToLayer clears `changed` but the count only grows, so a reader can compare it with the
  // value it last saw.
  ++list.version;
}

// Climbs one parent per round trip. A failed reply ends the climb at the window reached so far,
// and so does the bound of eight, in which case the result need not be a child of the list root.
xcb_window_t TopLevelOf(const Connection& x, const WindowList& list, xcb_window_t w) {
  for (int depth = 0; depth < 8; ++depth) {
    Reply<xcb_query_tree_reply_t> tree(Await(x, xcb_query_tree_reply, xcb_query_tree(x.c, w)));
    if (!tree || tree->parent == XCB_NONE || tree->parent == list.listRoot ||
        tree->parent == x.root)
      return w;
    w = tree->parent;
  }
  return w;
}

WindowFacts FactsOf(const TopWindow& w, const OwnWindows& own, const SurfaceState& surface) {
  using Kind = WindowFacts::Kind;
  // The first kind that fits wins, so a window of ours stays Own even if its type is a desktop's.
  WindowFacts facts;
  // Only our own windows lie on a desktop that is a window of ours.
  if (surface.window.window != XCB_NONE || w.id == surface.surface || own.ids.count(w.id))
    facts.kind = Kind::Own;
  else if (w.desktopShell) facts.kind = Kind::DesktopShell;
  else if (w.unlisted) facts.kind = Kind::Canvas;
  facts.shown = w.probed && w.inputOutput && w.mapped;  // what is not probed yet is not known
  facts.outer = OuterBox(w);
  facts.shadow = w.shadow;
  if (w.clientBox) {
    const RECT& c = *w.clientBox;
    // The client's box is kept relative to the frame's corner, so it stays right as the frame
    // moves: a frame at 100, 50 with a box starting at 5, 25 gives a client at 105, 75.
    facts.client = RECT{w.x + c.left, w.y + c.top, w.x + c.right, w.y + c.bottom};
    facts.frameDrawn = w.frameDrawn;
  }
  return facts;
}

void ProbeNew(WindowList& list, const Connection& x, const OwnWindows& own,
              const SurfaceState& surface) {
  std::vector<TopWindow*> unprobed;
  for (TopWindow& w : list.windows)
    if (!w.probed) unprobed.push_back(&w);
  // The batch points into `list.windows`, which Probe fills in place without adding or removing
  // entries.
  if (!unprobed.empty()) Probe(list, x, own, surface, unprobed);
}

void ReportToLayer(WindowList& list, const OwnWindows& own, const SurfaceState& surface) {
  if (!list.changed) return;
  list.changed = false;
  // Only what changed goes up: among thousands of windows one window's change costs the
  // layer that window alone, and the stack only when its order changed.
  std::vector<HWND> order;
  order.reserve(list.reportedOrder.size() + 1);
  for (TopWindow& w : list.windows) {
    WindowFacts facts = FactsOf(w, own, surface);
    if (IsWall(facts)) {
      const RECT wall = WallOf(facts);
      if (!w.hwnd) w.hwnd = events::WindowAppeared(facts, "");
      else if (!(wall == w.reported)) events::WindowMoved(w.hwnd, facts);
      // Kept for new and moved windows alike, so the next comparison is with what the layer last
      // heard.
      w.reported = wall;
      order.push_back(w.hwnd);
    } else {
      if (w.hwnd) events::WindowWent(w.hwnd);
      // Without the reset, a window that becomes a wall again would be reported as moved under a
      // handle the layer has dropped.
      w.hwnd = HWND();
      auto ours = own.ids.find(w.id);
      // Our own windows that have a handle take their place in the order, so the layer sees how
      // foreign ones lie among them.
      if (ours != own.ids.end() && ours->second) order.push_back(ours->second);
    }
  }
  if (order != list.reportedOrder) events::WindowsRestacked(order);
  list.reportedOrder = std::move(order);
}

void NoteCreated(WindowList& list, const xcb_create_notify_event_t& ev) {
  // A window created between the listening and the tree query in ListWindowsOf is in both the
  // reply and an event; it must be entered once.
  if (ev.parent != list.listRoot || Find(list, ev.window)) return;
  TopWindow w;
  w.id = ev.window;
  w.x = ev.x, w.y = ev.y, w.width = ev.width, w.height = ev.height, w.border = ev.border_width;
  // A new window starts on top of its siblings, which is the end of the list.
  list.windows.push_back(w);
  MarkChanged(list);
}

void NoteDestroyed(WindowList& list, const xcb_destroy_notify_event_t& ev) {
  Remove(list, ev.window);
  // The server may give the id out again, and a stale pair would hand the new frame a client that
  // is not its own.
  list.frameClient.erase(ev.window);
}

void NoteMapped(WindowList& list, const xcb_map_notify_event_t& ev) {
  if (ev.event != list.listRoot) return;
  if (TopWindow* w = Find(list, ev.window)) {
    w->mapped = true;
    w->probed = false;  // its type and extents are usually set just before it is mapped
    MarkChanged(list);
  }
}

void NoteUnmapped(WindowList& list, const xcb_unmap_notify_event_t& ev) {
  if (ev.event != list.listRoot) return;
  if (TopWindow* w = Find(list, ev.window)) {
    w->mapped = false;
    MarkChanged(list);
  }
}

void NoteConfigured(WindowList& list, const xcb_configure_notify_event_t& ev) {
  if (ev.event != list.listRoot) return;
  if (TopWindow* w = Find(list, ev.window)) {
    w->x = ev.x, w->y = ev.y, w->width = ev.width, w->height = ev.height;
    w->border = ev.border_width;
    MarkChanged(list);
    // Comes last because it moves entries and `w` may no longer point at this one. `above_sibling`
    // is the window this one now lies directly above, or none at the bottom.
    Restack(list, ev.window, ev.above_sibling);
  }
}

void NoteGravity(WindowList& list, const xcb_gravity_notify_event_t& ev) {
  if (ev.event != list.listRoot) return;
  if (TopWindow* w = Find(list, ev.window)) {
    w->x = ev.x, w->y = ev.y;
    MarkChanged(list);
  }
}

void NoteReparented(WindowList& list, const xcb_reparent_notify_event_t& ev) {
  if (ev.event != list.listRoot) return;
  if (ev.parent == list.listRoot) {
    if (!Find(list, ev.window)) {
      TopWindow w;
      w.id = ev.window;
      // Only the id is known here; the entry starts unprobed, and Probe reads its geometry and
      // whether it is mapped.
      list.windows.push_back(w);
    }
  } else {
    // The frame is read again because its type, shadow and client box come from the client inside
    // it.
    if (TopWindow* frame = Find(list, ev.parent)) frame->probed = false;
    Remove(list, ev.window);
  }
  MarkChanged(list);
  // A client going into a frame tells which frame is whose.
  for (auto it = list.frameClient.begin(); it != list.frameClient.end();)
    it = it->second == ev.window ? list.frameClient.erase(it) : std::next(it);
  // Only a parent that is itself listed is recorded. For a client put into a wrapper Probe has to
  // find the frame by other means.
  if (ev.parent != list.listRoot && Find(list, ev.parent)) list.frameClient[ev.parent] = ev.window;
}

void NoteCirculated(WindowList& list, const xcb_circulate_notify_event_t& ev) {
  if (ev.event != list.listRoot) return;
  auto& ws = list.windows;
  if (ev.place == XCB_PLACE_ON_BOTTOM) {
    Restack(list, ev.window, XCB_NONE);
  } else if (!ws.empty()) {
    // The sibling is the topmost other window: raising B in A, B, C names C and gives A, C, B,
    // while raising C names B and changes nothing. A lone window names itself, is not found after
    // the erase and goes back to the end.
    Restack(list, ev.window,
            ws.back().id == ev.window && ws.size() > 1 ? ws[ws.size() - 2].id : ws.back().id);
  }
}

void NoteVrootMark(WindowList& list, xcb_window_t w) {
  if (TopWindow* top = Find(list, w)) {
    top->probed = false;
    MarkChanged(list);
  }
}

void ListNothingUnder(WindowList& list, xcb_window_t window) {
  list.listRoot = window;
  MarkChanged(list);
}

void ListWindowsOf(WindowList& list, const Connection& x, const OwnWindows& own,
                   const SurfaceState& surface, xcb_window_t listRoot) {
  for (TopWindow& w : list.windows)
    if (w.hwnd) events::WindowWent(w.hwnd);
  list.windows.clear();
  list.frameClient.clear();
  // The real root is left out, since a new mask replaces the old one whole and would end the
  // listening set up at the start.
  if (list.listRoot != XCB_NONE && list.listRoot != x.root) {
    std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(x.c, list.listRoot, XCB_CW_EVENT_MASK, &none);
  }
  list.listRoot = listRoot;
  if (listRoot != x.root) {  // the root's own mask is set once, at the start
    std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_EXPOSURE |
                         XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(x.c, listRoot, XCB_CW_EVENT_MASK, &mask);
  }
  Reply<xcb_query_tree_reply_t> tree(Await(x, xcb_query_tree_reply, xcb_query_tree(x.c, listRoot)));
  std::vector<TopWindow*> batch;
  if (tree) {
    xcb_window_t* kids = xcb_query_tree_children(tree.get());
    int n = xcb_query_tree_children_length(tree.get());
    // Sized once before any pointer is taken, as growing the vector later would leave the batch
    // dangling. The server gives children bottom first, the list's own order.
    list.windows.resize(n);
    for (int i = 0; i < n; ++i) {
      list.windows[i].id = kids[i];
      batch.push_back(&list.windows[i]);
    }
  }
  Probe(list, x, own, surface, batch);
  MarkChanged(list);
}

}  // namespace win::x11
