// The mirror of the list root's children, bottom first, as the server tells of them, and the
// layer's foreign windows brought in line with it (reported up as desktop events).
// Invariant: each entry's `hwnd` is a live foreign window exactly while the entry counts as
// another program's window.
#include "win/x11/x11_desktop_state.h"

#include "win/desktop_events.h"

#include <algorithm>
#include <csignal>
#include <vector>

namespace win::x11 {

TopWindow* Find(DesktopState& s, xcb_window_t id) {
  for (TopWindow& w : s.windows)
    if (w.id == id) return &w;
  return nullptr;
}

namespace {

void Remove(DesktopState& s, xcb_window_t id) {
  auto it = std::find_if(s.windows.begin(), s.windows.end(), [&](const TopWindow& w) { return w.id == id; });
  if (it == s.windows.end()) return;
  if (it->hwnd) events::WindowWent(it->hwnd);
  s.windows.erase(it);
  s.changed = true;
}

}  // namespace

// Moves an entry to just above `sibling` (to the bottom when there is none).
void Restack(DesktopState& s, xcb_window_t id, xcb_window_t sibling) {
  auto it = std::find_if(s.windows.begin(), s.windows.end(), [&](const TopWindow& w) { return w.id == id; });
  if (it == s.windows.end()) return;
  TopWindow moved = *it;
  s.windows.erase(it);
  auto at = s.windows.begin();
  if (sibling != XCB_NONE) {
    auto sib = std::find_if(s.windows.begin(), s.windows.end(), [&](const TopWindow& w) { return w.id == sibling; });
    at = sib == s.windows.end() ? s.windows.end() : sib + 1;
  }
  s.windows.insert(at, moved);
  s.changed = true;
}

WindowFacts FactsOf(const DesktopState& s, const TopWindow& w) {
  using Kind = WindowFacts::Kind;
  WindowFacts facts;
  // Only our own windows lie on a desktop that is a window of ours.
  if (s.window.window != XCB_NONE || w.id == s.surface || s.own.count(w.id)) facts.kind = Kind::Own;
  else if (w.desktopShell) facts.kind = Kind::DesktopShell;
  else if (w.unlisted) facts.kind = Kind::Canvas;
  facts.shown = w.probed && w.inputOutput && w.mapped;  // what is not probed yet is not known
  facts.outer = RECT{w.x, w.y, w.x + w.width + 2 * w.border, w.y + w.height + 2 * w.border};
  facts.shadow = w.shadow;
  if (w.clientBox) {
    const RECT& c = *w.clientBox;
    facts.client = RECT{w.x + c.left, w.y + c.top, w.x + c.right, w.y + c.bottom};
    facts.frameDrawn = w.frameDrawn;
  }
  return facts;
}

// Brings the layer's foreign windows and their order in line with the model.
void SyncLayer(DesktopState& s) {
  std::vector<TopWindow*> unprobed;
  for (TopWindow& w : s.windows)
    if (!w.probed) unprobed.push_back(&w);
  if (!unprobed.empty()) Probe(s, unprobed);
  if (!s.changed) return;
  s.changed = false;
  // Only what changed goes up: among thousands of windows one window's change costs the
  // layer that window alone, and the stack only when its order changed.
  std::vector<HWND> order;
  order.reserve(s.reportedOrder.size() + 1);
  for (TopWindow& w : s.windows) {
    WindowFacts facts = FactsOf(s, w);
    if (IsWall(facts)) {
      const RECT wall = WallOf(facts);
      if (!w.hwnd) w.hwnd = events::WindowAppeared(facts, "");
      else if (!(wall == w.reported)) events::WindowMoved(w.hwnd, facts);
      w.reported = wall;
      order.push_back(w.hwnd);
    } else {
      if (w.hwnd) events::WindowWent(w.hwnd);
      w.hwnd = HWND();
      auto own = s.own.find(w.id);
      if (own != s.own.end() && own->second) order.push_back(own->second);
    }
  }
  if (order != s.reportedOrder) events::WindowsRestacked(order);
  s.reportedOrder = std::move(order);
}

void HandleEvent(DesktopState& s, xcb_generic_event_t* e) {
  switch (e->response_type & ~0x80) {
    case 0: break;  // an error: a window vanished between two requests, nothing more
    case XCB_CREATE_NOTIFY: {
      auto* ev = reinterpret_cast<xcb_create_notify_event_t*>(e);
      if (ev->parent != s.listRoot || Find(s, ev->window)) break;
      TopWindow w;
      w.id = ev->window;
      w.x = ev->x, w.y = ev->y, w.width = ev->width, w.height = ev->height, w.border = ev->border_width;
      s.windows.push_back(w);
      s.changed = true;
      break;
    }
    case XCB_DESTROY_NOTIFY: {
      auto* ev = reinterpret_cast<xcb_destroy_notify_event_t*>(e);
      Remove(s, ev->window);
      s.own.erase(ev->window);
      break;
    }
    case XCB_MAP_NOTIFY: {
      auto* ev = reinterpret_cast<xcb_map_notify_event_t*>(e);
      if (ev->event != s.listRoot) break;
      if (TopWindow* w = Find(s, ev->window)) {
        w->mapped = true;
        w->probed = false;  // its type and extents are usually set just before it is mapped
        s.changed = true;
      }
      break;
    }
    case XCB_UNMAP_NOTIFY: {
      auto* ev = reinterpret_cast<xcb_unmap_notify_event_t*>(e);
      if (ev->event != s.listRoot) break;
      if (TopWindow* w = Find(s, ev->window)) {
        w->mapped = false;
        s.changed = true;
      }
      break;
    }
    case XCB_CONFIGURE_NOTIFY: {
      auto* ev = reinterpret_cast<xcb_configure_notify_event_t*>(e);
      if (ev->window == s.window.window && ev->event == s.window.window) {
        // The user resized our desktop: drawing reaches the new size at once.
        s.surfaceWidth = ev->width, s.surfaceHeight = ev->height;
        events::DesktopResized();
        break;
      }
      if (ev->event != s.listRoot) break;
      if (TopWindow* w = Find(s, ev->window)) {
        w->x = ev->x, w->y = ev->y, w->width = ev->width, w->height = ev->height;
        w->border = ev->border_width;
        s.changed = true;
        Restack(s, ev->window, ev->above_sibling);
      }
      break;
    }
    case XCB_GRAVITY_NOTIFY: {
      auto* ev = reinterpret_cast<xcb_gravity_notify_event_t*>(e);
      if (ev->event != s.listRoot) break;
      if (TopWindow* w = Find(s, ev->window)) {
        w->x = ev->x, w->y = ev->y;
        s.changed = true;
      }
      break;
    }
    case XCB_REPARENT_NOTIFY: {
      auto* ev = reinterpret_cast<xcb_reparent_notify_event_t*>(e);
      if (ev->event != s.listRoot) break;
      if (ev->parent == s.listRoot) {
        if (!Find(s, ev->window)) {
          TopWindow w;
          w.id = ev->window;
          s.windows.push_back(w);
          s.changed = true;
        }
      } else {
        auto own = s.own.find(ev->window);
        if (own != s.own.end()) s.own[TopLevelOf(s, ev->parent)] = own->second;  // the frame is ours too
        if (TopWindow* frame = Find(s, ev->parent)) frame->probed = false;
        Remove(s, ev->window);
      }
      s.changed = true;
      break;
    }
    case XCB_CLIENT_MESSAGE:
      if (HandleFrameDrawn(s, e)) break;
      // Closing our desktop's window ends the session as a termination signal does.
      if (IsCloseRequest(s.window, e)) std::raise(SIGTERM);
      break;
    case XCB_EXPOSE: {
      // The server painted part of our surface with its background: a window dragged across
      // it, or our desktop window resized. What was drawn there is gone.
      auto* ev = reinterpret_cast<xcb_expose_event_t*>(e);
      if (ev->window == s.surface)
        events::DesktopExposed(Region(RECT{ev->x, ev->y, ev->x + ev->width, ev->y + ev->height}));
      break;
    }
    case XCB_CIRCULATE_NOTIFY: {
      auto* ev = reinterpret_cast<xcb_circulate_notify_event_t*>(e);
      if (ev->event != s.listRoot) break;
      if (ev->place == XCB_PLACE_ON_BOTTOM) {
        Restack(s, ev->window, XCB_NONE);
      } else if (!s.windows.empty()) {
        Restack(s, ev->window, s.windows.back().id == ev->window && s.windows.size() > 1
                                   ? s.windows[s.windows.size() - 2].id
                                   : s.windows.back().id);
      }
      break;
    }
    default: break;
  }
}

// Makes `listRoot`'s children the top-level windows: the old list leaves the layer, the new
// one is read (listening first, so that no change falls between the two).
void ListWindowsOf(DesktopState& s, xcb_window_t listRoot) {
  for (TopWindow& w : s.windows)
    if (w.hwnd) events::WindowWent(w.hwnd);
  s.windows.clear();
  s.frameClient.clear();
  if (s.listRoot != XCB_NONE && s.listRoot != s.root) {
    std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(s.c, s.listRoot, XCB_CW_EVENT_MASK, &none);
  }
  s.listRoot = listRoot;
  if (listRoot != s.root) {  // the root's own mask is set once, at the start
    std::uint32_t mask =
        XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(s.c, listRoot, XCB_CW_EVENT_MASK, &mask);
  }
  Reply<xcb_query_tree_reply_t> tree(Await(s, xcb_query_tree_reply, xcb_query_tree(s.c, listRoot)));
  std::vector<TopWindow*> batch;
  if (tree) {
    xcb_window_t* kids = xcb_query_tree_children(tree.get());
    int n = xcb_query_tree_children_length(tree.get());
    s.windows.resize(n);
    for (int i = 0; i < n; ++i) {
      s.windows[i].id = kids[i];
      batch.push_back(&s.windows[i]);
    }
  }
  Probe(s, batch);
  s.changed = true;
}

}  // namespace win::x11
