// What each top-level window is, read in batches of pipelined requests: its attributes and
// geometry, its type, its client-side shadow, its virtual-root mark, and for a window
// manager's frame the client inside it and the part of the frame that is drawn.
#include "win/x11/x11_window_list.h"

#include "win/x11/x11_own_windows.h"
#include "win/x11/x11_surface.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace win::x11 {

namespace {

bool HasAtom(const xcb_get_property_reply_t* r, xcb_atom_t atom) {
  if (!r || r->format != 32) return false;
  auto* v = static_cast<const xcb_atom_t*>(xcb_get_property_value(r));
  int n = xcb_get_property_value_length(r) / 4;
  return std::find(v, v + n, atom) != v + n;
}

// An extents property (left, right, top, bottom); nothing when it is not set.
std::optional<Margins> ReadExtents(const xcb_get_property_reply_t* r) {
  if (!r || r->format != 32 || xcb_get_property_value_length(r) < 16) return std::nullopt;
  auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r));
  auto at = [&](int i) { return static_cast<int>(std::min<std::uint32_t>(v[i], 4096)); };
  return Margins{at(0), at(2), at(1), at(3)};
}

// The properties that say what a window is: its type, its client-side shadow, and WM_STATE,
// which a window manager puts on each client it manages.
struct Looks {
  xcb_get_property_cookie_t type, extents, wmState;
};

Looks AskLooks(const Connection& x, xcb_window_t w) {
  return Looks{xcb_get_property(x.c, 0, w, x.atoms[NetWmWindowType], XCB_ATOM_ATOM, 0, 32),
               xcb_get_property(x.c, 0, w, x.atoms[GtkFrameExtents], XCB_ATOM_CARDINAL, 0, 4),
               xcb_get_property(x.c, 0, w, x.atoms[WmState], XCB_GET_PROPERTY_TYPE_ANY, 0, 0)};
}

// Reads the answers into `into`; true when the window is a client (managed, or marked by its
// program with a type or a shadow) rather than a frame or a decoration.
bool TakeLooks(const Connection& x, const Looks& looks, TopWindow& into) {
  Reply<xcb_get_property_reply_t> type(Await(x, xcb_get_property_reply, looks.type));
  Reply<xcb_get_property_reply_t> ext(Await(x, xcb_get_property_reply, looks.extents));
  Reply<xcb_get_property_reply_t> state(Await(x, xcb_get_property_reply, looks.wmState));
  into.desktopShell = HasAtom(type.get(), x.atoms[NetWmWindowTypeDesktop]);
  into.shadow = ReadExtents(ext.get()).value_or(Margins{});
  return (type && type->type != XCB_NONE) || (state && state->type != XCB_NONE) ||
         (ext && ext->type != XCB_NONE);
}

// A frame whose client is still to be found, and the windows of its subtree at the level
// the search has reached.
struct Search {
  TopWindow* frame;
  std::vector<xcb_window_t> level;
};

// A window manager's frame and the client inside it.
struct Framed {
  TopWindow* frame;
  xcb_window_t client;
};

bool FindIn(const WindowList& list, xcb_window_t id) {
  return std::any_of(list.windows.begin(), list.windows.end(),
                     [&](const TopWindow& w) { return w.id == id; });
}

// Where the window manager lists its clients (_NET_CLIENT_LIST_STACKING), each listed client
// not yet placed is followed up its parents to the frame: a request a client per level,
// rather than a look at every window of every frame.
void FramesFromClientList(WindowList& list, const Connection& x, std::vector<Search>& searches,
                          std::vector<Framed>& framed) {
  if (searches.empty()) return;
  Reply<xcb_get_property_reply_t> clients(Await(
      x, xcb_get_property_reply,
      xcb_get_property(x.c, 0, x.root, x.atoms[NetClientListStacking], XCB_ATOM_WINDOW, 0, 65536)));
  if (!clients || clients->format != 32) return;
  auto* ids = static_cast<xcb_window_t*>(xcb_get_property_value(clients.get()));
  int n = xcb_get_property_value_length(clients.get()) / 4;
  std::set<xcb_window_t> placed;
  for (const auto& [frame, client] : list.frameClient) placed.insert(client);
  struct Climb {
    xcb_window_t client, at;
  };
  std::vector<Climb> climbs;
  for (int i = 0; i < n; ++i)
    if (!placed.count(ids[i])) climbs.push_back(Climb{ids[i], ids[i]});
  std::map<xcb_window_t, std::size_t> open;  // frame id → its search
  for (std::size_t i = 0; i < searches.size(); ++i) open[searches[i].frame->id] = i;
  std::set<std::size_t> done;
  for (int depth = 0; depth < 4 && !climbs.empty(); ++depth) {
    std::vector<xcb_query_tree_cookie_t> cookies;
    for (const Climb& c : climbs) cookies.push_back(xcb_query_tree(x.c, c.at));
    std::vector<Climb> higher;
    for (std::size_t i = 0; i < climbs.size(); ++i) {
      Reply<xcb_query_tree_reply_t> tree(Await(x, xcb_query_tree_reply, cookies[i]));
      if (!tree || tree->parent == XCB_NONE || tree->parent == list.listRoot ||
          tree->parent == x.root)
        continue;
      auto frame = open.find(tree->parent);
      if (frame != open.end()) {
        list.frameClient[tree->parent] = climbs[i].client;
        framed.push_back(Framed{searches[frame->second].frame, climbs[i].client});
        done.insert(frame->second);
      } else if (FindIn(list, tree->parent)) {
        list.frameClient[tree->parent] = climbs[i].client;  // a frame probed before: climbed once
      } else {
        higher.push_back(Climb{climbs[i].client, tree->parent});
      }
    }
    climbs = std::move(higher);
  }
  std::vector<Search> left;
  for (std::size_t i = 0; i < searches.size(); ++i)
    if (!done.count(i)) left.push_back(std::move(searches[i]));
  searches = std::move(left);
}

// Elsewhere the frame's whole subtree is searched, a level per round trip for all the frames
// together (openbox's frames have dozens of children, the client last). Frames nest their
// client a level or two deep; a bound keeps a pathological tree cheap.
void FramesFromSubtrees(WindowList& list, const Connection& x, std::vector<Search>& searches,
                        std::vector<Framed>& framed) {
  for (int depth = 0; depth < 6 && !searches.empty(); ++depth) {
    struct Ask {
      xcb_window_t id;
      Looks looks;
      xcb_query_tree_cookie_t tree;
    };
    std::vector<std::vector<Ask>> asks(searches.size());
    for (std::size_t f = 0; f < searches.size(); ++f)
      for (xcb_window_t k : searches[f].level)
        asks[f].push_back(Ask{k, AskLooks(x, k), xcb_query_tree(x.c, k)});
    std::vector<Search> deeper;
    for (std::size_t f = 0; f < searches.size(); ++f) {
      xcb_window_t client = XCB_NONE;
      std::vector<xcb_window_t> next;
      for (Ask& ask : asks[f]) {
        TopWindow looks;
        // The topmost client of the level wins: the client is stacked above the decorations.
        if (TakeLooks(x, ask.looks, looks)) client = ask.id;
        Reply<xcb_query_tree_reply_t> tree(Await(x, xcb_query_tree_reply, ask.tree));
        if (client == XCB_NONE && tree) {
          xcb_window_t* kids = xcb_query_tree_children(tree.get());
          next.insert(next.end(), kids, kids + xcb_query_tree_children_length(tree.get()));
        }
      }
      if (client != XCB_NONE) {
        list.frameClient[searches[f].frame->id] = client;
        framed.push_back(Framed{searches[f].frame, client});
      } else if (!next.empty()) {
        deeper.push_back(Search{searches[f].frame, std::move(next)});
      }
    }
    searches = std::move(deeper);
  }
}

// What a frame is comes from its client: the client's type, its shadow, and, where the
// window manager publishes _NET_FRAME_EXTENTS, the part of the frame window it really draws
// (a frame window may reach beyond, as invisible borders to resize by).
void ReadFramedClients(const Connection& x, const std::vector<Framed>& framed) {
  struct Cookies {
    Looks looks;
    xcb_get_property_cookie_t frameExtents;
    xcb_translate_coordinates_cookie_t at;
    xcb_get_geometry_cookie_t geometry;
  };
  std::vector<Cookies> cookies;
  for (const Framed& f : framed)
    cookies.push_back(Cookies{
        AskLooks(x, f.client),
        xcb_get_property(x.c, 0, f.client, x.atoms[NetFrameExtents], XCB_ATOM_CARDINAL, 0, 4),
        xcb_translate_coordinates(x.c, f.client, f.frame->id, 0, 0),
        xcb_get_geometry(x.c, f.client)});
  for (std::size_t i = 0; i < framed.size(); ++i) {
    TopWindow& frame = *framed[i].frame;
    TakeLooks(x, cookies[i].looks, frame);
    Reply<xcb_get_property_reply_t> ext(Await(x, xcb_get_property_reply, cookies[i].frameExtents));
    std::optional<Margins> drawn = ReadExtents(ext.get());
    Reply<xcb_translate_coordinates_reply_t> at(
        Await(x, xcb_translate_coordinates_reply, cookies[i].at));
    Reply<xcb_get_geometry_reply_t> g(Await(x, xcb_get_geometry_reply, cookies[i].geometry));
    if (!drawn || !at || !g) continue;
    int left = frame.border + at->dst_x - g->border_width;
    int top = frame.border + at->dst_y - g->border_width;
    frame.clientBox = RECT{left, top, left + g->width + 2 * g->border_width,
                           top + g->height + 2 * g->border_width};
    frame.frameDrawn = *drawn;
  }
}

// A compositor's overlay window (the composite overlay, through which picom, mutter and kwin
// paint) is a full-screen child of the root that the server leaves out of the root's
// children: it is the compositor's canvas, not a window, and never a wall. Asked only when a
// full-screen window turns up, which is rare.
void MarkUnlisted(const WindowList& list, const Connection& x, const SurfaceState& surface,
                  const std::vector<TopWindow*>& batch) {
  std::vector<TopWindow*> candidates;
  for (TopWindow* w : batch)
    if (w->inputOutput && w->mapped && w->x <= 0 && w->y <= 0 &&
        w->x + w->width >= surface.screenWidth && w->y + w->height >= surface.screenHeight)
      candidates.push_back(w);
  if (candidates.empty()) return;
  Reply<xcb_query_tree_reply_t> tree(
      Await(x, xcb_query_tree_reply, xcb_query_tree(x.c, list.listRoot)));
  if (!tree) return;
  xcb_window_t* kids = xcb_query_tree_children(tree.get());
  std::set<xcb_window_t> listed(kids, kids + xcb_query_tree_children_length(tree.get()));
  for (TopWindow* w : candidates) w->unlisted = !listed.count(w->id);
}

}  // namespace

// Reads attributes, geometry and the properties that decide what a window is, for all the
// windows given at once: one round trip for the batch. A window manager's frame carries none
// of them; its client does, found through the reparenting we saw, the manager's client list,
// or the frame's whole subtree.
void Probe(WindowList& list, const Connection& x, const OwnWindows& own,
           const SurfaceState& surface, std::vector<TopWindow*> batch) {
  struct Cookies {
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_geometry_cookie_t geometry;
    Looks looks;
    xcb_get_property_cookie_t vroot;
    xcb_query_tree_cookie_t tree;
  };
  std::vector<Cookies> cookies;
  cookies.reserve(batch.size());
  // The root's children are heard for a virtual-root mark set on one of them later.
  std::uint32_t properties = XCB_EVENT_MASK_PROPERTY_CHANGE;
  for (TopWindow* w : batch)
    if (list.listRoot == x.root && !own.ids.count(w->id))
      xcb_change_window_attributes(x.c, w->id, XCB_CW_EVENT_MASK, &properties);
  for (TopWindow* w : batch) {
    cookies.push_back(Cookies{
        xcb_get_window_attributes(x.c, w->id), xcb_get_geometry(x.c, w->id), AskLooks(x, w->id),
        xcb_get_property(x.c, 0, w->id, x.atoms[SwmVroot], XCB_ATOM_WINDOW, 0, 1),
        xcb_query_tree(x.c, w->id)});
  }
  std::vector<Search> searches;
  for (std::size_t i = 0; i < batch.size(); ++i) {
    TopWindow* w = batch[i];
    Reply<xcb_get_window_attributes_reply_t> a(
        Await(x, xcb_get_window_attributes_reply, cookies[i].attributes));
    Reply<xcb_get_geometry_reply_t> g(Await(x, xcb_get_geometry_reply, cookies[i].geometry));
    w->desktopShell = false;
    w->shadow = Margins{};
    w->clientBox.reset();
    bool client = TakeLooks(x, cookies[i].looks, *w);
    w->vrootMark = WindowOf(x, cookies[i].vroot);
    Reply<xcb_query_tree_reply_t> tree(Await(x, xcb_query_tree_reply, cookies[i].tree));
    w->probed = true;
    if (!a || !g) {  // gone meanwhile: its DestroyNotify is on the way
      w->inputOutput = false;
      continue;
    }
    w->inputOutput = a->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
    w->mapped = a->map_state != XCB_MAP_STATE_UNMAPPED;
    w->x = g->x, w->y = g->y, w->width = g->width, w->height = g->height,
    w->border = g->border_width;
    if (!client && tree && xcb_query_tree_children_length(tree.get()) > 0) {
      xcb_window_t* kids = xcb_query_tree_children(tree.get());
      searches.push_back(Search{
          w, std::vector<xcb_window_t>(kids, kids + xcb_query_tree_children_length(tree.get()))});
    }
  }
  MarkUnlisted(list, x, surface, batch);
  ++list.version;  // what the windows are, mapped or not, was read again
  if (searches.empty()) return;
  std::vector<Framed> framed;
  std::vector<Search> left;
  for (Search& search : searches) {
    auto known = list.frameClient.find(search.frame->id);
    if (known != list.frameClient.end()) framed.push_back(Framed{search.frame, known->second});
    else left.push_back(std::move(search));
  }
  FramesFromClientList(list, x, left, framed);
  FramesFromSubtrees(list, x, left, framed);
  ReadFramedClients(x, framed);
}

}  // namespace win::x11
