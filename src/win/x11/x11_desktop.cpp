// The X side of the real desktop, in xcb: requests are pipelined, every reply is checked, and
// an X error (a window that vanished between two requests) is never fatal.
// Invariant: `windows` mirrors the children of the list root bottom first, and each entry's
// `hwnd` is a live foreign window exactly while the entry counts as another program's window.
#include "win/x11/x11_desktop.h"
#include "win/x11/window_desktop.h"

#include "win/backend.h"
#include "win/desktop_events.h"
#include "win/rect.h"

#include <xcb/screensaver.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/randr.h>
#include <xcb/xcbext.h>  // xcb_poll_for_reply
#include <xcb/xfixes.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

namespace win::x11 {

namespace {

struct FreeReply {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

struct Disconnect {
  void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

// The atoms the desktop reads and writes, interned together in one round trip.
enum Atom : int {
  NetWmCm, NetWmWindowType, NetWmWindowTypeDesktop, GtkFrameExtents, SwmVroot, XRootPmapId,
  Instance, NetWmState, NetWmStateBelow, NetWmStateSkipTaskbar, NetWmStateSkipPager,
  NetWmStateSticky, NetWmName, Utf8String, WmState, EsetrootPmapId, NetClientListStacking, NetFrameExtents, NetSupportingWmCheck, AtomCount
};

// One child of the list root, as the server last told us.
struct TopWindow {
  xcb_window_t id = XCB_NONE;
  bool inputOutput = true;
  bool mapped = false;
  int x = 0, y = 0, width = 0, height = 0, border = 0;
  int extents[4] = {0, 0, 0, 0};  // _GTK_FRAME_EXTENTS: left, right, top, bottom
  bool desktopShell = false;
  bool probed = false;
  xcb_window_t vrootMark = XCB_NONE;  // the window its __SWM_VROOT names, if it has one
  bool unlisted = false;  // not among its parent's children: a compositor's overlay window
  HWND hwnd;
};

}  // namespace

struct DesktopState {
  std::unique_ptr<xcb_connection_t, Disconnect> connection;
  xcb_connection_t* c = nullptr;
  xcb_screen_t* screen = nullptr;
  int screenNumber = 0;
  xcb_atom_t atoms[AtomCount] = {};
  xcb_window_t root = XCB_NONE;      // the real root
  xcb_window_t listRoot = XCB_NONE;  // whose children are the top-level windows (a virtual root)
  xcb_window_t surface = XCB_NONE;
  bool overlay = false;
  xcb_gcontext_t gc = XCB_NONE;
  std::uint32_t gcForeground = 0xFFFFFFFFu;
  xcb_window_t instanceWindow = XCB_NONE;
  int bitsPerPixel = 32;
  bool msbFirst = false;
  std::uint32_t redMask = 0xFF0000, greenMask = 0xFF00, blueMask = 0xFF;
  std::size_t maxRequestBytes = 256 * 1024;
  bool hasScreenSaver = false;
  bool suspended = false;
  std::vector<TopWindow> windows;  // bottom first
  std::map<xcb_window_t, HWND> own;  // our windows (and their frames), with their program window
  bool changed = false;
  ConnectionCounts counts;
  bool pointerAhead = false;  // a pointer query is out and its reply not yet read
  xcb_query_pointer_cookie_t pointerCookie{};
  bool pointerKnown = false;  // the last place a reply gave, and when
  POINT pointerLast{-1, -1};
  std::chrono::steady_clock::time_point pointerTime;
  WindowDesktop window;  // set when the desktop is a window of our own
  int surfaceWidth = 0, surfaceHeight = 0;
  xcb_atom_t workAreaAtom = XCB_NONE, currentDesktopAtom = XCB_NONE;
  RECT workArea{};  // empty: none published
  RECT arrangedFor{};  // the work area the layer's icons were last laid out for
  struct Watched {
    Desktop::OwnWindowListener listener;
  };
  std::map<xcb_window_t, Watched> watched;
  // Our windows that show the surface's background, with where they lie; and that background
  // when it is the overlay's (a wallpaper pixmap, else a plain pixel).
  std::map<xcb_window_t, RECT> grounds;
  xcb_pixmap_t overlayPixmap = XCB_NONE;
  struct Report {
    xcb_window_t id;
    Desktop::OwnWindowChange change;
    RECT now;
  };
  std::vector<Report> reports;
  // What the surface follows on a real desktop.
  SurfaceChoice choice = SurfaceChoice::Automatic;
  int screenWidth = 0, screenHeight = 0;  // the root's size now (RandR changes it)
  bool compositor = false;                // someone owns _NET_WM_CM_Sn
  std::uint8_t xfixesEvent = 0, randrEvent = 0;
  bool hasXfixes = false, hasRandr = false;
  bool surfaceInDoubt = false;            // something the choice depends on changed
  xcb_window_t shellSeen = XCB_NONE;      // the covering shell's window the choice last saw
  std::set<xcb_window_t> staleMarks;      // __SWM_VROOT values already reported as naming no window
  std::set<xcb_window_t> aboveSurface;    // our windows kept just above the surface (the icon)
  std::map<xcb_window_t, xcb_window_t> frameClient;  // a window manager's frame → its client
  xcb_window_t vrootHolder = XCB_NONE;    // the root's child that holds the virtual root
  bool overlayManaged = false;            // the overlay is a window manager's desktop window
  xcb_window_t overlayFrame = XCB_NONE;   // its frame then
  xcb_pixmap_t ownPicture = XCB_NONE;  // a shell's picture read for the overlay, ours to free
};

namespace {

// Every reply goes through here, so the counts see each wait: a reply already read costs
// nothing, one still on its way is a round trip the caller sits through.
template <class R, class Cookie>
R* Await(DesktopState& s, R* (*reply)(xcb_connection_t*, Cookie, xcb_generic_error_t**),
         Cookie cookie) {
  ++s.counts.replies;
  void* ready = nullptr;
  xcb_generic_error_t* error = nullptr;
  if (xcb_poll_for_reply(s.c, cookie.sequence, &ready, &error)) {
    std::free(error);
    return static_cast<R*>(ready);
  }
  ++s.counts.blockingWaits;
  return reply(s.c, cookie, nullptr);
}

// A colour of the layer as a pixel of the screen's TrueColor visual.
std::uint32_t ScalePart(std::uint32_t value8, std::uint32_t mask) {
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  std::uint32_t width = 0;
  while ((mask >> (shift + width)) & 1) ++width;
  std::uint32_t v = width >= 8 ? value8 << (width - 8) : value8 >> (8 - width);
  return (v << shift) & mask;
}

std::uint32_t PixelFromRgb(const DesktopState& s, int r, int g, int b) {
  return ScalePart(r, s.redMask) | ScalePart(g, s.greenMask) | ScalePart(b, s.blueMask);
}

int PartOf(std::uint32_t pixel, std::uint32_t mask) {
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  std::uint32_t width = 0;
  while ((mask >> (shift + width)) & 1) ++width;
  std::uint32_t v = (pixel & mask) >> shift;
  return width >= 8 ? int(v >> (width - 8)) : int(v << (8 - width));
}

std::uint32_t Swap32(std::uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

void SetForeground(DesktopState& s, std::uint32_t pixel) {
  if (s.gcForeground == pixel) return;
  xcb_change_gc(s.c, s.gc, XCB_GC_FOREGROUND, &pixel);
  s.gcForeground = pixel;
}

xcb_window_t WindowProperty(DesktopState& s, xcb_window_t w, xcb_atom_t atom, xcb_atom_t type) {
  Reply<xcb_get_property_reply_t> r(
      Await(s, xcb_get_property_reply, xcb_get_property(s.c, 0, w, atom, type, 0, 1)));
  if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) < 4) return XCB_NONE;
  return *static_cast<xcb_window_t*>(xcb_get_property_value(r.get()));
}

// The window a WINDOW property names, from a request already sent.
xcb_window_t WindowOf(DesktopState& s, xcb_get_property_cookie_t cookie) {
  Reply<xcb_get_property_reply_t> r(Await(s, xcb_get_property_reply, cookie));
  if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) < 4) return XCB_NONE;
  return *static_cast<xcb_window_t*>(xcb_get_property_value(r.get()));
}

bool HasAtom(const xcb_get_property_reply_t* r, xcb_atom_t atom) {
  if (!r || r->format != 32) return false;
  auto* v = static_cast<const xcb_atom_t*>(xcb_get_property_value(r));
  int n = xcb_get_property_value_length(r) / 4;
  return std::find(v, v + n, atom) != v + n;
}

void ReadExtents(const xcb_get_property_reply_t* r, int out[4]) {
  if (!r || r->format != 32 || xcb_get_property_value_length(r) < 16) return;
  auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r));
  for (int i = 0; i < 4; ++i) out[i] = static_cast<int>(std::min<std::uint32_t>(v[i], 4096));
}

// The properties that say what a window is: its type, its client-side shadow, and WM_STATE,
// which a window manager puts on each client it manages.
struct Looks {
  xcb_get_property_cookie_t type, extents, wmState;
};

Looks AskLooks(DesktopState& s, xcb_window_t w) {
  return Looks{xcb_get_property(s.c, 0, w, s.atoms[NetWmWindowType], XCB_ATOM_ATOM, 0, 32),
               xcb_get_property(s.c, 0, w, s.atoms[GtkFrameExtents], XCB_ATOM_CARDINAL, 0, 4),
               xcb_get_property(s.c, 0, w, s.atoms[WmState], XCB_GET_PROPERTY_TYPE_ANY, 0, 0)};
}

// Reads the answers into `into`; true when the window is a client (managed, or marked by its
// program with a type or a shadow) rather than a frame or a decoration.
bool TakeLooks(DesktopState& s, const Looks& looks, TopWindow& into) {
  Reply<xcb_get_property_reply_t> type(Await(s, xcb_get_property_reply, looks.type));
  Reply<xcb_get_property_reply_t> ext(Await(s, xcb_get_property_reply, looks.extents));
  Reply<xcb_get_property_reply_t> state(Await(s, xcb_get_property_reply, looks.wmState));
  into.desktopShell = HasAtom(type.get(), s.atoms[NetWmWindowTypeDesktop]);
  std::fill(into.extents, into.extents + 4, 0);
  ReadExtents(ext.get(), into.extents);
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

bool FindIn(const DesktopState& s, xcb_window_t id) {
  return std::any_of(s.windows.begin(), s.windows.end(), [&](const TopWindow& w) { return w.id == id; });
}

// Where the window manager lists its clients (_NET_CLIENT_LIST_STACKING), each listed client
// not yet placed is followed up its parents to the frame: a request a client per level,
// rather than a look at every window of every frame.
void FramesFromClientList(DesktopState& s, std::vector<Search>& searches, std::vector<Framed>& framed) {
  if (searches.empty()) return;
  Reply<xcb_get_property_reply_t> list(Await(
      s, xcb_get_property_reply,
      xcb_get_property(s.c, 0, s.root, s.atoms[NetClientListStacking], XCB_ATOM_WINDOW, 0, 65536)));
  if (!list || list->format != 32) return;
  auto* ids = static_cast<xcb_window_t*>(xcb_get_property_value(list.get()));
  int n = xcb_get_property_value_length(list.get()) / 4;
  std::set<xcb_window_t> placed;
  for (const auto& [frame, client] : s.frameClient) placed.insert(client);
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
    for (const Climb& c : climbs) cookies.push_back(xcb_query_tree(s.c, c.at));
    std::vector<Climb> higher;
    for (std::size_t i = 0; i < climbs.size(); ++i) {
      Reply<xcb_query_tree_reply_t> tree(Await(s, xcb_query_tree_reply, cookies[i]));
      if (!tree || tree->parent == XCB_NONE || tree->parent == s.listRoot || tree->parent == s.root) continue;
      auto frame = open.find(tree->parent);
      if (frame != open.end()) {
        s.frameClient[tree->parent] = climbs[i].client;
        framed.push_back(Framed{searches[frame->second].frame, climbs[i].client});
        done.insert(frame->second);
      } else if (FindIn(s, tree->parent)) {
        s.frameClient[tree->parent] = climbs[i].client;  // a frame probed before: climbed once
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
void FramesFromSubtrees(DesktopState& s, std::vector<Search>& searches, std::vector<Framed>& framed) {
  for (int depth = 0; depth < 6 && !searches.empty(); ++depth) {
    struct Ask {
      xcb_window_t id;
      Looks looks;
      xcb_query_tree_cookie_t tree;
    };
    std::vector<std::vector<Ask>> asks(searches.size());
    for (std::size_t f = 0; f < searches.size(); ++f)
      for (xcb_window_t k : searches[f].level) asks[f].push_back(Ask{k, AskLooks(s, k), xcb_query_tree(s.c, k)});
    std::vector<Search> deeper;
    for (std::size_t f = 0; f < searches.size(); ++f) {
      xcb_window_t client = XCB_NONE;
      std::vector<xcb_window_t> next;
      for (Ask& ask : asks[f]) {
        TopWindow looks;
        // The topmost client of the level wins: the client is stacked above the decorations.
        if (TakeLooks(s, ask.looks, looks)) client = ask.id;
        Reply<xcb_query_tree_reply_t> tree(Await(s, xcb_query_tree_reply, ask.tree));
        if (client == XCB_NONE && tree) {
          xcb_window_t* kids = xcb_query_tree_children(tree.get());
          next.insert(next.end(), kids, kids + xcb_query_tree_children_length(tree.get()));
        }
      }
      if (client != XCB_NONE) {
        s.frameClient[searches[f].frame->id] = client;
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
void ReadFramedClients(DesktopState& s, const std::vector<Framed>& framed) {
  struct Cookies {
    Looks looks;
    xcb_get_property_cookie_t frameExtents;
    xcb_translate_coordinates_cookie_t at;
    xcb_get_geometry_cookie_t geometry;
  };
  std::vector<Cookies> cookies;
  for (const Framed& f : framed)
    cookies.push_back(Cookies{
        AskLooks(s, f.client),
        xcb_get_property(s.c, 0, f.client, s.atoms[NetFrameExtents], XCB_ATOM_CARDINAL, 0, 4),
        xcb_translate_coordinates(s.c, f.client, f.frame->id, 0, 0), xcb_get_geometry(s.c, f.client)});
  for (std::size_t i = 0; i < framed.size(); ++i) {
    TopWindow& frame = *framed[i].frame;
    TakeLooks(s, cookies[i].looks, frame);
    int drawn[4] = {-1, -1, -1, -1};  // left, right, top, bottom
    Reply<xcb_get_property_reply_t> ext(Await(s, xcb_get_property_reply, cookies[i].frameExtents));
    ReadExtents(ext.get(), drawn);
    Reply<xcb_translate_coordinates_reply_t> at(Await(s, xcb_translate_coordinates_reply, cookies[i].at));
    Reply<xcb_get_geometry_reply_t> g(Await(s, xcb_get_geometry_reply, cookies[i].geometry));
    if (drawn[0] < 0 || !at || !g) continue;
    // The client's outer box inside the frame's outer box, grown by what the manager draws.
    int left = frame.border + at->dst_x - g->border_width - drawn[0];
    int top = frame.border + at->dst_y - g->border_width - drawn[2];
    int right = (frame.width + 2 * frame.border) -
                (frame.border + at->dst_x + g->width + g->border_width + drawn[1]);
    int bottom = (frame.height + 2 * frame.border) -
                 (frame.border + at->dst_y + g->height + g->border_width + drawn[3]);
    if (left < 0 || top < 0 || right < 0 || bottom < 0) continue;  // not a frame around it
    frame.extents[0] += left, frame.extents[1] += right, frame.extents[2] += top, frame.extents[3] += bottom;
  }
}

// A compositor's overlay window (the composite overlay, through which picom, mutter and kwin
// paint) is a full-screen child of the root that the server leaves out of the root's
// children: it is the compositor's canvas, not a window, and never a wall. Asked only when a
// full-screen window turns up, which is rare.
void MarkUnlisted(DesktopState& s, const std::vector<TopWindow*>& batch) {
  std::vector<TopWindow*> candidates;
  for (TopWindow* w : batch)
    if (w->inputOutput && w->mapped && w->x <= 0 && w->y <= 0 && w->x + w->width >= s.screenWidth &&
        w->y + w->height >= s.screenHeight)
      candidates.push_back(w);
  if (candidates.empty()) return;
  Reply<xcb_query_tree_reply_t> tree(Await(s, xcb_query_tree_reply, xcb_query_tree(s.c, s.listRoot)));
  if (!tree) return;
  xcb_window_t* kids = xcb_query_tree_children(tree.get());
  std::set<xcb_window_t> listed(kids, kids + xcb_query_tree_children_length(tree.get()));
  for (TopWindow* w : candidates) w->unlisted = !listed.count(w->id);
}

// Reads attributes, geometry and the properties that decide what a window is, for all the
// windows given at once: one round trip for the batch. A window manager's frame carries none
// of them; its client does, found through the reparenting we saw, the manager's client list,
// or the frame's whole subtree.
void Probe(DesktopState& s, std::vector<TopWindow*> batch) {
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
    if (s.listRoot == s.root && !s.own.count(w->id))
      xcb_change_window_attributes(s.c, w->id, XCB_CW_EVENT_MASK, &properties);
  for (TopWindow* w : batch) {
    cookies.push_back(Cookies{
        xcb_get_window_attributes(s.c, w->id), xcb_get_geometry(s.c, w->id), AskLooks(s, w->id),
        xcb_get_property(s.c, 0, w->id, s.atoms[SwmVroot], XCB_ATOM_WINDOW, 0, 1),
        xcb_query_tree(s.c, w->id)});
  }
  std::vector<Search> searches;
  for (std::size_t i = 0; i < batch.size(); ++i) {
    TopWindow* w = batch[i];
    Reply<xcb_get_window_attributes_reply_t> a(
        Await(s, xcb_get_window_attributes_reply, cookies[i].attributes));
    Reply<xcb_get_geometry_reply_t> g(Await(s, xcb_get_geometry_reply, cookies[i].geometry));
    w->desktopShell = false;
    std::fill(w->extents, w->extents + 4, 0);
    bool client = TakeLooks(s, cookies[i].looks, *w);
    w->vrootMark = WindowOf(s, cookies[i].vroot);
    Reply<xcb_query_tree_reply_t> tree(Await(s, xcb_query_tree_reply, cookies[i].tree));
    w->probed = true;
    if (!a || !g) {  // gone meanwhile: its DestroyNotify is on the way
      w->inputOutput = false;
      continue;
    }
    w->inputOutput = a->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
    w->mapped = a->map_state != XCB_MAP_STATE_UNMAPPED;
    w->x = g->x, w->y = g->y, w->width = g->width, w->height = g->height, w->border = g->border_width;
    if (!client && tree && xcb_query_tree_children_length(tree.get()) > 0) {
      xcb_window_t* kids = xcb_query_tree_children(tree.get());
      searches.push_back(Search{w, std::vector<xcb_window_t>(kids, kids + xcb_query_tree_children_length(tree.get()))});
    }
  }
  MarkUnlisted(s, batch);
  if (searches.empty()) return;
  std::vector<Framed> framed;
  std::vector<Search> left;
  for (Search& search : searches) {
    auto known = s.frameClient.find(search.frame->id);
    if (known != s.frameClient.end()) framed.push_back(Framed{search.frame, known->second});
    else left.push_back(std::move(search));
  }
  FramesFromClientList(s, left, framed);
  FramesFromSubtrees(s, left, framed);
  ReadFramedClients(s, framed);
}

TopWindow* Find(DesktopState& s, xcb_window_t id) {
  for (TopWindow& w : s.windows)
    if (w.id == id) return &w;
  return nullptr;
}

void Remove(DesktopState& s, xcb_window_t id) {
  auto it = std::find_if(s.windows.begin(), s.windows.end(), [&](const TopWindow& w) { return w.id == id; });
  if (it == s.windows.end()) return;
  if (it->hwnd) events::WindowWent(it->hwnd);
  s.windows.erase(it);
  s.changed = true;
}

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

bool CountsAsForeign(const DesktopState& s, const TopWindow& w) {
  if (s.window.window != XCB_NONE) return false;  // only our own windows lie on our window
  return w.probed && w.inputOutput && w.mapped && !w.desktopShell && !w.unlisted &&
         w.id != s.surface && !s.own.count(w.id);
}

RECT OuterRect(const TopWindow& w) {
  RECT r{w.x, w.y, w.x + w.width + 2 * w.border, w.y + w.height + 2 * w.border};
  r.left += w.extents[0];
  r.right -= w.extents[1];
  r.top += w.extents[2];
  r.bottom -= w.extents[3];
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// Brings the layer's foreign windows and their order in line with the model.
void SyncLayer(DesktopState& s) {
  std::vector<TopWindow*> unprobed;
  for (TopWindow& w : s.windows)
    if (!w.probed) unprobed.push_back(&w);
  if (!unprobed.empty()) Probe(s, unprobed);
  if (!s.changed) return;
  s.changed = false;
  std::vector<HWND> order;
  for (TopWindow& w : s.windows) {
    bool foreign = CountsAsForeign(s, w);
    if (foreign) {
      if (!w.hwnd) w.hwnd = events::WindowAppeared(OuterRect(w), true, "");
      else events::WindowMoved(w.hwnd, OuterRect(w), true);
      order.push_back(w.hwnd);
    } else {
      if (w.hwnd) events::WindowWent(w.hwnd);
      w.hwnd = HWND();
      auto own = s.own.find(w.id);
      if (own != s.own.end() && own->second) order.push_back(own->second);
    }
  }
  events::WindowsRestacked(order);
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
        if (own != s.own.end()) s.own[ev->parent] = own->second;  // the frame is ours too
        if (TopWindow* frame = Find(s, ev->parent)) frame->probed = false;
        Remove(s, ev->window);
      }
      s.changed = true;
      break;
    }
    case XCB_CLIENT_MESSAGE:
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

void InternAll(DesktopState& s) {
  const std::string names[AtomCount] = {
      "_NET_WM_CM_S" + std::to_string(s.screenNumber),
      "_NET_WM_WINDOW_TYPE",
      "_NET_WM_WINDOW_TYPE_DESKTOP",
      "_GTK_FRAME_EXTENTS",
      "__SWM_VROOT",
      "_XROOTPMAP_ID",
      "_FENNIMAW_S" + std::to_string(s.screenNumber),
      "_NET_WM_STATE",
      "_NET_WM_STATE_BELOW",
      "_NET_WM_STATE_SKIP_TASKBAR",
      "_NET_WM_STATE_SKIP_PAGER",
      "_NET_WM_STATE_STICKY",
      "_NET_WM_NAME",
      "UTF8_STRING",
      "WM_STATE",
      "ESETROOT_PMAP_ID",
      "_NET_CLIENT_LIST_STACKING",
      "_NET_FRAME_EXTENTS",
      "_NET_SUPPORTING_WM_CHECK"};
  xcb_intern_atom_cookie_t cookies[AtomCount];
  for (int i = 0; i < AtomCount; ++i)
    cookies[i] = xcb_intern_atom(s.c, 0, names[i].size(), names[i].c_str());
  for (int i = 0; i < AtomCount; ++i) {
    Reply<xcb_intern_atom_reply_t> r(Await(s, xcb_intern_atom_reply, cookies[i]));
    s.atoms[i] = r ? r->atom : XCB_NONE;
  }
}

// --- The surface: the root, a virtual root, or an overlay of our own, chosen again whenever
// what the choice depends on changes (a compositor, a desktop shell's window, a virtual root,
// the screen's size).

bool CompositorRunning(DesktopState& s) {
  Reply<xcb_get_selection_owner_reply_t> r(
      Await(s, xcb_get_selection_owner_reply, xcb_get_selection_owner(s.c, s.atoms[NetWmCm])));
  return r && r->owner != XCB_NONE;
}

// A desktop shell's window that covers the whole screen hides whatever is drawn on the root
// (the topmost such, its frame under a window manager). Smaller desktop-type windows (a
// desktop widget) hide nothing and stay above the overlay.
const TopWindow* CoveringShell(const DesktopState& s) {
  for (auto w = s.windows.rbegin(); w != s.windows.rend(); ++w)
    if (w->desktopShell && w->mapped && w->id != s.surface && w->x <= 0 && w->y <= 0 &&
        w->x + w->width + 2 * w->border >= s.screenWidth &&
        w->y + w->height + 2 * w->border >= s.screenHeight)
      return &*w;
  return nullptr;
}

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

// A desktop shell's window shows a picture of its own: the overlay takes it, read once before
// the overlay maps. What other windows hide of it then takes the colour of a point they
// leave free.
xcb_pixmap_t ReadShellPicture(DesktopState& s, const TopWindow& shell) {
  int originX = shell.x + shell.border, originY = shell.y + shell.border;  // its inside, on the screen
  POINT sample{s.screenWidth / 2, s.screenHeight / 2};
  const POINT candidates[] = {{s.screenWidth / 2, s.screenHeight / 2}, {4, 4}, {s.screenWidth - 5, 4},
                              {4, s.screenHeight - 5}, {s.screenWidth - 5, s.screenHeight - 5}};
  for (const POINT& p : candidates) {
    bool covered = false;
    for (const TopWindow& w : s.windows)
      if (CountsAsForeign(s, w)) {
        RECT r = OuterRect(w);
        covered |= p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
      }
    if (!covered) {
      sample = p;
      break;
    }
  }
  Reply<xcb_get_image_reply_t> px(Await(
      s, xcb_get_image_reply,
      xcb_get_image(s.c, XCB_IMAGE_FORMAT_Z_PIXMAP, shell.id, sample.x - originX, sample.y - originY, 1, 1,
                    0xFFFFFFFFu)));
  std::uint32_t fill = 0;
  if (px && xcb_get_image_data_length(px.get()) >= 4)
    std::memcpy(&fill, xcb_get_image_data(px.get()), 4);
  xcb_pixmap_t picture = xcb_generate_id(s.c);
  xcb_create_pixmap(s.c, s.screen->root_depth, picture, s.root, s.screenWidth, s.screenHeight);
  xcb_gcontext_t gc = xcb_generate_id(s.c);
  std::uint32_t values[] = {fill, XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS, 0};
  xcb_create_gc(s.c, gc, picture,
                XCB_GC_FOREGROUND | XCB_GC_SUBWINDOW_MODE | XCB_GC_GRAPHICS_EXPOSURES, values);
  xcb_rectangle_t all{0, 0, std::uint16_t(s.screenWidth), std::uint16_t(s.screenHeight)};
  xcb_poly_fill_rectangle(s.c, picture, gc, 1, &all);
  xcb_copy_area(s.c, shell.id, picture, gc, -originX, -originY, 0, 0, s.screenWidth, s.screenHeight);
  xcb_free_gc(s.c, gc);
  return picture;
}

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

// The overlay's background is what the desktop shows: a desktop shell's window's own picture
// where one covers the root (the wallpaper it publishes may not be what it shows: xfdesktop
// 4.18 published a black one here); else the root pixmap a desktop setter published, when its
// depth fits; else the root's own background, whatever it is (a plain colour set with
// xsetroot, the server's default), through a parent-relative background.
void SetOverlayBackground(DesktopState& s) {
  std::uint32_t background = XCB_BACK_PIXMAP_PARENT_RELATIVE;
  xcb_pixmap_t picture = XCB_NONE;
  if (const TopWindow* shell = CoveringShell(s)) {
    background = picture = ReadShellPicture(s, *shell);
  } else {
    xcb_pixmap_t pixmap = WindowProperty(s, s.root, s.atoms[XRootPmapId], XCB_ATOM_PIXMAP);
    if (pixmap == XCB_NONE) pixmap = WindowProperty(s, s.root, s.atoms[EsetrootPmapId], XCB_ATOM_PIXMAP);
    if (pixmap != XCB_NONE) {
      Reply<xcb_get_geometry_reply_t> g(Await(s, xcb_get_geometry_reply, xcb_get_geometry(s.c, pixmap)));
      if (g && g->depth == s.screen->root_depth) background = pixmap;
    }
  }
  xcb_change_window_attributes(s.c, s.surface, XCB_CW_BACK_PIXMAP, &background);
  // Our windows over the overlay cut their grounds from its picture, so a shell's picture
  // read here is kept until the next one.
  if (s.ownPicture != XCB_NONE) xcb_free_pixmap(s.c, s.ownPicture);
  s.ownPicture = picture;
  s.overlayPixmap = background == XCB_BACK_PIXMAP_PARENT_RELATIVE ? XCB_NONE : background;
  xcb_clear_area(s.c, 0, s.surface, 0, 0, 0, 0);
  for (auto& [id, frame] : s.grounds) ShowGround(s, id, frame);
}

// Our windows kept above the surface (the icon) go just above it: above the overlay, or on
// the root above a desktop shell's window, else at the bottom.
void StackAboveSurface(DesktopState& s, xcb_window_t id) {
  if (s.overlayManaged && s.overlayFrame == XCB_NONE) return;  // not framed yet: no sibling
  xcb_window_t sibling = !s.overlay ? XCB_NONE : s.overlayManaged ? s.overlayFrame : s.surface;
  // Our windows are the real root's children: under a virtual root they go just above it.
  if (s.listRoot != s.root) sibling = s.vrootHolder;
  if (sibling == XCB_NONE)
    if (const TopWindow* shell = CoveringShell(s)) sibling = shell->id;
  if (sibling != XCB_NONE) {
    std::uint32_t stack[] = {sibling, XCB_STACK_MODE_ABOVE};
    xcb_configure_window(s.c, id, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, stack);
  } else {
    std::uint32_t stack[] = {XCB_STACK_MODE_BELOW};
    xcb_configure_window(s.c, id, XCB_CONFIG_WINDOW_STACK_MODE, stack);
  }
}

// Whether one of the windows kept above the surface has come to lie below it (or below the
// desktop shell's window).
bool OwnBelowSurface(const DesktopState& s) {
  if (s.listRoot != s.root) return false;  // our windows are not in the list then
  const TopWindow* shell = CoveringShell(s);
  xcb_window_t floor = !s.overlay       ? (shell ? shell->id : XCB_NONE)
                      : s.overlayManaged ? s.overlayFrame
                                         : s.surface;
  if (floor == XCB_NONE) return false;
  for (const TopWindow& w : s.windows) {
    if (w.id == floor) return false;
    if (s.aboveSurface.count(w.id)) return true;
  }
  return false;
}

// The overlay lies just above the desktop shell's window, else at the bottom: below every
// other program's window. Restacked when something (a window manager lowering a frame, a
// shell raising itself) has put it elsewhere, or when `now`.
void KeepOverlayDown(DesktopState& s, bool now) {
  if (s.overlayManaged) return;  // its window manager keeps it in the desktop's layer
  const TopWindow* shell = CoveringShell(s);
  bool wrong = now;
  bool seen = false;
  for (const TopWindow& w : s.windows) {
    if (w.id == s.surface) {
      seen = true;
      continue;
    }
    if (!seen && (CountsAsForeign(s, w) || s.aboveSurface.count(w.id))) wrong = true;
    if (seen && shell && w.id == shell->id) wrong = true;
  }
  if (!seen) wrong = true;
  if (!wrong) return;
  if (shell) {
    std::uint32_t stack[] = {shell->id, XCB_STACK_MODE_ABOVE};
    xcb_configure_window(s.c, s.surface, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, stack);
  } else {
    std::uint32_t stack[] = {XCB_STACK_MODE_BELOW};
    xcb_configure_window(s.c, s.surface, XCB_CONFIG_WINDOW_STACK_MODE, stack);
  }
}

// KWin's compositor paints every override-redirect window above all it manages, whatever
// the X stacking: there the overlay is a desktop window it manages (kept in its desktop
// layer, undecorated, its frame ours).
bool UnmanagedPaintedOnTop(DesktopState& s) {
  xcb_window_t check = WindowProperty(s, s.root, s.atoms[NetSupportingWmCheck], XCB_ATOM_WINDOW);
  if (check == XCB_NONE) return false;
  Reply<xcb_get_property_reply_t> name(Await(
      s, xcb_get_property_reply,
      xcb_get_property(s.c, 0, check, s.atoms[NetWmName], s.atoms[Utf8String], 0, 16)));
  if (!name) return false;
  std::string text(static_cast<const char*>(xcb_get_property_value(name.get())),
                   xcb_get_property_value_length(name.get()));
  return text == "KWin";
}

// The overlay: full screen, never managed by a window manager (override-redirect: no frame,
// no placement, no focus), out of taskbar and pager, click-through, with what the user's
// desktop shows as its background.
void CreateOverlay(DesktopState& s) {
  s.surface = xcb_generate_id(s.c);
  s.overlayManaged = UnmanagedPaintedOnTop(s);
  s.overlayFrame = XCB_NONE;
  // Value order follows the mask bits: background pixmap, override-redirect, event mask.
  std::uint32_t values[] = {XCB_BACK_PIXMAP_PARENT_RELATIVE, s.overlayManaged ? 0u : 1u,
                            XCB_EVENT_MASK_EXPOSURE};
  xcb_create_window(s.c, XCB_COPY_FROM_PARENT, s.surface, s.listRoot, 0, 0, s.screenWidth,
                    s.screenHeight, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, s.screen->root_visual,
                    XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
  s.own[s.surface] = HWND();
  const char name[] = "Fennimaw surface";
  xcb_change_property(s.c, XCB_PROP_MODE_REPLACE, s.surface, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      sizeof name - 1, name);
  xcb_change_property(s.c, XCB_PROP_MODE_REPLACE, s.surface, s.atoms[NetWmName], s.atoms[Utf8String],
                      8, sizeof name - 1, name);
  if (s.overlayManaged) {
    // Where it asks to be, as large as the screen.
    std::uint32_t hints[18] = {};
    hints[0] = 1 | 2;  // USPosition | USSize
    hints[3] = std::uint32_t(s.screenWidth), hints[4] = std::uint32_t(s.screenHeight);
    xcb_change_property(s.c, XCB_PROP_MODE_REPLACE, s.surface, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
  }
  const char wmClass[] = "fennimaw-surface\0Fennimaw";
  xcb_change_property(s.c, XCB_PROP_MODE_REPLACE, s.surface, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                      sizeof wmClass, wmClass);
  // A desktop-type window: pagers, taskbars and compositors treat it as the desktop (no
  // entry, no shadow).
  xcb_atom_t type = s.atoms[NetWmWindowTypeDesktop];
  xcb_change_property(s.c, XCB_PROP_MODE_REPLACE, s.surface, s.atoms[NetWmWindowType], XCB_ATOM_ATOM,
                      32, 1, &type);
  xcb_atom_t states[] = {s.atoms[NetWmStateBelow], s.atoms[NetWmStateSkipTaskbar],
                         s.atoms[NetWmStateSkipPager], s.atoms[NetWmStateSticky]};
  xcb_change_property(s.c, XCB_PROP_MODE_REPLACE, s.surface, s.atoms[NetWmState], XCB_ATOM_ATOM, 32,
                      4, states);
  // Click-through: an empty input shape lets every click fall to what lies below.
  xcb_shape_rectangles(s.c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                       s.surface, 0, 0, 0, nullptr);
  s.overlay = true;
  SetOverlayBackground(s);
  KeepOverlayDown(s, true);  // placed before it shows, so it never covers a window
  xcb_map_window(s.c, s.surface);
}

void DropOverlay(DesktopState& s) {
  if (!s.overlay) return;
  xcb_destroy_window(s.c, s.surface);  // s.own forgets it at its DestroyNotify
  if (s.ownPicture != XCB_NONE) xcb_free_pixmap(s.c, s.ownPicture);
  s.ownPicture = s.overlayPixmap = XCB_NONE;
  s.overlay = false;
  s.overlayManaged = false;
  s.overlayFrame = XCB_NONE;
  s.surface = s.listRoot;
}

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

// The events that bear on the surface rather than on the window list.
void FollowEvent(DesktopState& s, xcb_generic_event_t* e) {
  std::uint8_t type = e->response_type & ~0x80;
  if (s.hasXfixes && type == s.xfixesEvent + XCB_XFIXES_SELECTION_NOTIFY) {
    auto* ev = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(e);
    if (ev->selection != s.atoms[NetWmCm]) return;
    s.compositor = ev->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER && ev->owner != XCB_NONE;
    s.surfaceInDoubt = true;
    return;
  }
  if (s.hasRandr && type == s.randrEvent + XCB_RANDR_SCREEN_CHANGE_NOTIFY) {
    auto* ev = reinterpret_cast<xcb_randr_screen_change_notify_event_t*>(e);
    if (ev->root != s.root) return;
    bool turned = ev->rotation & (XCB_RANDR_ROTATION_ROTATE_90 | XCB_RANDR_ROTATION_ROTATE_270);
    ResizeScreen(s, turned ? ev->height : ev->width, turned ? ev->width : ev->height);
    return;
  }
  switch (type) {
    case XCB_REPARENT_NOTIFY: {
      // A client going into a frame tells which frame is whose.
      auto* ev = reinterpret_cast<xcb_reparent_notify_event_t*>(e);
      if (ev->event == s.listRoot && s.overlay && ev->window == s.surface) {
        s.overlayFrame = ev->parent == s.listRoot ? XCB_NONE : ev->parent;
        for (xcb_window_t id : s.aboveSurface) StackAboveSurface(s, id);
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
      if (s.listRoot != s.root && ev->event == s.root) s.surfaceInDoubt = true;
      break;
    }
    case XCB_PROPERTY_NOTIFY: {
      auto* ev = reinterpret_cast<xcb_property_notify_event_t*>(e);
      if (s.overlay && ev->window == s.root &&
          (ev->atom == s.atoms[XRootPmapId] || ev->atom == s.atoms[EsetrootPmapId]))
        SetOverlayBackground(s);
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
  const TopWindow* shell = CoveringShell(s);
  if ((shell ? shell->id : XCB_NONE) != s.shellSeen) s.surfaceInDoubt = true;
  if (s.listRoot == s.root && HasFreshMark(s)) s.surfaceInDoubt = true;
  if (s.surfaceInDoubt) ChooseSurface(s);
  if (s.overlay) KeepOverlayDown(s, false);
  if (OwnBelowSurface(s))
    for (xcb_window_t id : s.aboveSurface) StackAboveSurface(s, id);
  return s.changed;
}

// The work area a window manager publishes for the current desktop, within the screen; empty
// when there is none that leaves anything.
RECT ReadWorkArea(DesktopState& s) {
  if (s.workAreaAtom == XCB_NONE) return RECT{};
  xcb_get_property_cookie_t area =
      xcb_get_property(s.c, 0, s.root, s.workAreaAtom, XCB_ATOM_CARDINAL, 0, 4 * 64);
  xcb_get_property_cookie_t current =
      xcb_get_property(s.c, 0, s.root, s.currentDesktopAtom, XCB_ATOM_CARDINAL, 0, 1);
  Reply<xcb_get_property_reply_t> a(Await(s, xcb_get_property_reply, area));
  Reply<xcb_get_property_reply_t> d(Await(s, xcb_get_property_reply, current));
  if (!a || a->format != 32) return RECT{};
  int count = xcb_get_property_value_length(a.get()) / 16;
  if (count == 0) return RECT{};
  std::uint32_t desk = 0;
  if (d && d->format == 32 && xcb_get_property_value_length(d.get()) >= 4)
    desk = *static_cast<std::uint32_t*>(xcb_get_property_value(d.get()));
  if (desk >= std::uint32_t(count)) desk = 0;
  auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(a.get())) + 4 * desk;
  RECT r{LONG(std::min<std::uint32_t>(v[0], 0x7FFF)), LONG(std::min<std::uint32_t>(v[1], 0x7FFF)), 0, 0};
  r.right = r.left + LONG(std::min<std::uint32_t>(v[2], 0x7FFF));
  r.bottom = r.top + LONG(std::min<std::uint32_t>(v[3], 0x7FFF));
  RECT screen{0, 0, s.screen->width_in_pixels, s.screen->height_in_pixels};
  RECT inside;
  if (!IntersectRect(&inside, &r, &screen)) return RECT{};
  return inside;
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

}  // namespace

std::unique_ptr<Desktop> Desktop::Open(SurfaceChoice choice, std::string& why) {
  return Open(choice, why, 640, 480);
}

std::unique_ptr<Desktop> Desktop::Open(SurfaceChoice choice, std::string& why, int windowWidth,
                                       int windowHeight) {
  auto s = std::make_unique<DesktopState>();
  int screenNumber = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
  s->connection.reset(c);
  if (!c || xcb_connection_has_error(c)) {
    const char* display = std::getenv("DISPLAY");
    why = display && *display ? "cannot open the X display '" + std::string(display) + "'"
                              : "no X display (DISPLAY is not set)";
    return nullptr;
  }
  s->c = c;
  s->screenNumber = screenNumber;
  const xcb_setup_t* setup = xcb_get_setup(c);
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
  for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) {
    why = "the X display has no screen " + std::to_string(screenNumber);
    return nullptr;
  }
  s->screen = it.data;
  s->root = s->screen->root;
  s->msbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
  for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
    if (f.data->depth == s->screen->root_depth) s->bitsPerPixel = f.data->bits_per_pixel;
  for (auto d = xcb_screen_allowed_depths_iterator(s->screen); d.rem; xcb_depth_next(&d))
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
      if (v.data->visual_id == s->screen->root_visual) {
        s->redMask = v.data->red_mask;
        s->greenMask = v.data->green_mask;
        s->blueMask = v.data->blue_mask;
      }
  // Asked before the atoms, so that all of start-up's questions share one round trip.
  xcb_prefetch_maximum_request_length(c);
  xcb_prefetch_extension_data(c, &xcb_screensaver_id);
  xcb_prefetch_extension_data(c, &xcb_xfixes_id);
  xcb_prefetch_extension_data(c, &xcb_randr_id);
  InternAll(*s);
  s->maxRequestBytes = std::size_t(xcb_get_maximum_request_length(c)) * 4;
  const xcb_query_extension_reply_t* saver = xcb_get_extension_data(c, &xcb_screensaver_id);
  s->hasScreenSaver = saver && saver->present;
  s->counts.replies += 2;
  // XFixes tells of a compositor's selection changing hands, RandR of the screen's new size.
  const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
  const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
  s->counts.replies += 2;
  xcb_xfixes_query_version_cookie_t xfixesVersion{};
  xcb_randr_query_version_cookie_t randrVersion{};
  if (xfixes && xfixes->present) xfixesVersion = xcb_xfixes_query_version(c, 2, 0);
  if (randr && randr->present) randrVersion = xcb_randr_query_version(c, 1, 2);
  if (xfixes && xfixes->present) {
    Reply<xcb_xfixes_query_version_reply_t> v(Await(*s, xcb_xfixes_query_version_reply, xfixesVersion));
    s->hasXfixes = v && v->major_version >= 2;
    s->xfixesEvent = xfixes->first_event;
  }
  if (randr && randr->present) {
    Reply<xcb_randr_query_version_reply_t> v(Await(*s, xcb_randr_query_version_reply, randrVersion));
    s->hasRandr = v != nullptr;
    s->randrEvent = randr->first_event;
  }

  if (choice == SurfaceChoice::Window) {
    DesktopState& st = *s;
    st.window = CreateWindowDesktop(c, st.screen, windowWidth, windowHeight, st.bitsPerPixel,
                                    st.msbFirst, st.maxRequestBytes, [&st](std::uint32_t rgb) {
                                      return PixelFromRgb(st, rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF);
                                    });
    st.surface = st.listRoot = st.window.window;
    st.surfaceWidth = windowWidth, st.surfaceHeight = windowHeight;
    st.gc = xcb_generate_id(c);
    std::uint32_t gcValues[] = {XCB_GX_COPY, 0};
    xcb_create_gc(c, st.gc, st.surface, XCB_GC_FUNCTION | XCB_GC_GRAPHICS_EXPOSURES, gcValues);
    st.changed = true;
    xcb_flush(c);
    return std::unique_ptr<Desktop>(new Desktop(std::move(s)));
  }
  s->choice = choice;
  s->screenWidth = s->screen->width_in_pixels, s->screenHeight = s->screen->height_in_pixels;
  // Listen before reading anything, so that no change falls between the two: the root's
  // children, its properties (the wallpaper), its exposures, the compositor's selection, the
  // screen's size.
  std::uint32_t rootMask =
      XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_EXPOSURE;
  xcb_change_window_attributes(c, s->root, XCB_CW_EVENT_MASK, &rootMask);
  if (s->hasXfixes)
    xcb_xfixes_select_selection_input(c, s->root, s->atoms[NetWmCm],
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
  if (s->hasRandr) xcb_randr_select_input(c, s->root, XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE);
  {
    const char workarea[] = "_NET_WORKAREA", current[] = "_NET_CURRENT_DESKTOP";
    xcb_intern_atom_cookie_t a = xcb_intern_atom(c, 0, sizeof workarea - 1, workarea);
    xcb_intern_atom_cookie_t d = xcb_intern_atom(c, 0, sizeof current - 1, current);
    Reply<xcb_intern_atom_reply_t> ra(Await(*s, xcb_intern_atom_reply, a));
    Reply<xcb_intern_atom_reply_t> rd(Await(*s, xcb_intern_atom_reply, d));
    s->workAreaAtom = ra ? ra->atom : XCB_NONE;
    s->currentDesktopAtom = rd ? rd->atom : XCB_NONE;
    s->workArea = ReadWorkArea(*s);
  }

  s->compositor = CompositorRunning(*s);
  // The model first, without touching the layer: what it holds decides the surface.
  ListWindowsOf(*s, s->root);
  ChooseSurface(*s);

  s->gc = xcb_generate_id(c);
  std::uint32_t gcValues[] = {XCB_GX_COPY, 0};
  // On the root, not the surface: the overlay may come and go, the root stays.
  xcb_create_gc(c, s->gc, s->root, XCB_GC_FUNCTION | XCB_GC_GRAPHICS_EXPOSURES, gcValues);
  s->changed = true;  // the layer hears of the windows at the first ProcessEvents
  xcb_flush(c);
  return std::unique_ptr<Desktop>(new Desktop(std::move(s)));
}

Desktop::Desktop(std::unique_ptr<DesktopState> state) : s_(std::move(state)) {}

Desktop::~Desktop() {
  // The layer's windows are gone by now (the layer resets before its backend goes).
  if (!s_ || !s_->c) return;
  if (s_->overlay || s_->window.window != XCB_NONE) xcb_destroy_window(s_->c, s_->surface);
  xcb_flush(s_->c);
}

int Desktop::Fd() const { return xcb_get_file_descriptor(s_->c); }
bool Desktop::Broken() const { return xcb_connection_has_error(s_->c) != 0; }
RECT Desktop::ScreenRect() const {
  if (s_->window.window != XCB_NONE) return RECT{0, 0, s_->surfaceWidth, s_->surfaceHeight};
  return RECT{0, 0, s_->screenWidth, s_->screenHeight};
}
RECT Desktop::WorkArea() const {
  if (s_->window.window != XCB_NONE || s_->workArea.right <= s_->workArea.left) return ScreenRect();
  return s_->workArea;
}
bool Desktop::UsesOverlay() const { return s_->overlay; }
bool Desktop::UsesWindow() const { return s_->window.window != XCB_NONE; }
std::uint32_t Desktop::Surface() const { return s_->surface; }
int Desktop::ScreenNumber() const { return s_->screenNumber; }

void Desktop::FillSpans(const std::vector<raster::Span>& spans, COLORREF color) {
  if (spans.empty()) return;
  DesktopState& s = *s_;
  SetForeground(s, PixelFromRgb(s, GetRValue(color), GetGValue(color), GetBValue(color)));
  // Runs of equal extent on consecutive rows go as one rectangle.
  std::vector<xcb_rectangle_t> rects;
  rects.reserve(spans.size());
  for (const raster::Span& sp : spans) {
    if (sp.x1 <= sp.x0) continue;
    if (!rects.empty()) {
      xcb_rectangle_t& last = rects.back();
      if (last.x == sp.x0 && last.x + last.width == sp.x1 && last.y + last.height == sp.y &&
          last.height < 0x7FFF) {
        ++last.height;
        continue;
      }
    }
    rects.push_back(xcb_rectangle_t{std::int16_t(sp.x0), std::int16_t(sp.y),
                                    std::uint16_t(sp.x1 - sp.x0), 1});
  }
  const std::size_t perRequest = std::max<std::size_t>(1, (s.maxRequestBytes - 64) / 8);
  for (std::size_t i = 0; i < rects.size(); i += perRequest)
    xcb_poly_fill_rectangle(s.c, s.surface, s.gc, std::min(perRequest, rects.size() - i), &rects[i]);
}

void Desktop::PutImage(const Region& clip, int x, int y, const Image& image, int sx, int sy,
                       int width, int height) {
  DesktopState& s = *s_;
  RECT screen = ScreenRect();
  for (RECT r : clip.Rects()) {
    // Only what the image holds and the screen shows.
    r.left = std::max({r.left, LONG(x), LONG(x - sx), screen.left});
    r.top = std::max({r.top, LONG(y), LONG(y - sy), screen.top});
    r.right = std::min({r.right, LONG(x + width), LONG(x - sx + image.width), screen.right});
    r.bottom = std::min({r.bottom, LONG(y + height), LONG(y - sy + image.height), screen.bottom});
    if (r.right <= r.left || r.bottom <= r.top) continue;
    int w = r.right - r.left;
    if (s.bitsPerPixel != 32) {
      // An unusual visual: the image goes as runs of equal colour.
      for (int py = r.top; py < r.bottom; ++py)
        for (int px = r.left; px < r.right;) {
          std::uint32_t v = image.At(sx + px - x, sy + py - y) & 0xFFFFFF;
          int end = px + 1;
          while (end < r.right && (image.At(sx + end - x, sy + py - y) & 0xFFFFFF) == v) ++end;
          FillSpans({raster::Span{py, px, end}}, ColorOf(v));
          px = end;
        }
      continue;
    }
    int rowsPerRequest = std::max(1, int((s.maxRequestBytes - 64) / (std::size_t(w) * 4)));
    std::vector<std::uint32_t> data;
    for (int top = r.top; top < r.bottom; top += rowsPerRequest) {
      int rows = std::min<int>(rowsPerRequest, r.bottom - top);
      data.resize(std::size_t(w) * rows);
      // The usual visual is the layer's own 0x00RRGGBB: its rows go as they are, where
      // scaling each channel of each pixel costs more than the rest of a Nyoro Step.
      bool plain = s.redMask == 0xFF0000 && s.greenMask == 0xFF00 && s.blueMask == 0xFF &&
                   !s.msbFirst;
      for (int row = 0; row < rows; ++row) {
        const std::uint32_t* from =
            image.pixels.data() + std::size_t(sy + top + row - y) * image.width + (sx + r.left - x);
        std::uint32_t* to = &data[std::size_t(row) * w];
        if (plain) {
          for (int col = 0; col < w; ++col) to[col] = from[col] & 0xFFFFFFu;
          continue;
        }
        for (int col = 0; col < w; ++col) {
          std::uint32_t px = from[col];
          std::uint32_t v = PixelFromRgb(s, (px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF);
          to[col] = s.msbFirst ? Swap32(v) : v;
        }
      }
      xcb_put_image(s.c, XCB_IMAGE_FORMAT_Z_PIXMAP, s.surface, s.gc, w, rows, r.left, top, 0,
                    s.screen->root_depth, data.size() * 4,
                    reinterpret_cast<const std::uint8_t*>(data.data()));
    }
  }
}

void Desktop::CopyArea(const Region& dst, int dx, int dy) {
  DesktopState& s = *s_;
  // The region's rectangles come in bands top to bottom, left to right within a band. Each
  // copy must read pixels no earlier copy has written, so the order follows the direction of
  // the move: bands from the far side first, and within a band against dx.
  std::vector<RECT> rects = dst.Rects();
  std::vector<std::vector<RECT>> bands;
  for (const RECT& r : rects) {
    if (bands.empty() || bands.back().front().top != r.top) bands.emplace_back();
    bands.back().push_back(r);
  }
  if (dy > 0) std::reverse(bands.begin(), bands.end());
  for (auto& band : bands) {
    if (dx > 0) std::reverse(band.begin(), band.end());
    for (const RECT& r : band)
      xcb_copy_area(s.c, s.surface, s.surface, s.gc, r.left - dx, r.top - dy, r.left, r.top,
                    r.right - r.left, r.bottom - r.top);
  }
}

void Desktop::RepaintBackground(const Region& area) {
  DesktopState& s = *s_;
  for (const RECT& r : area.Rects()) {
    if (r.right <= r.left || r.bottom <= r.top) continue;
    xcb_clear_area(s.c, 0, s.surface, r.left, r.top, r.right - r.left, r.bottom - r.top);
  }
}

void Desktop::ReadArea(const RECT& area, Image& out) {
  DesktopState& s = *s_;
  out = Image(std::max(0, int(area.right - area.left)), std::max(0, int(area.bottom - area.top)));
  RECT screen = ScreenRect();
  RECT r{std::max(area.left, screen.left), std::max(area.top, screen.top),
         std::min(area.right, screen.right), std::min(area.bottom, screen.bottom)};
  if (r.right <= r.left || r.bottom <= r.top) return;
  Reply<xcb_get_image_reply_t> img(
      Await(s, xcb_get_image_reply,
            xcb_get_image(s.c, XCB_IMAGE_FORMAT_Z_PIXMAP, s.surface, r.left, r.top,
                          r.right - r.left, r.bottom - r.top, 0xFFFFFFFFu)));
  if (!img || s.bitsPerPixel != 32) return;
  int w = r.right - r.left, h = r.bottom - r.top;
  const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(img.get()));
  if (xcb_get_image_data_length(img.get()) < w * h * 4) return;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint32_t v = data[std::size_t(y) * w + x];
      if (s.msbFirst) v = Swap32(v);
      out.At(r.left - area.left + x, r.top - area.top + y) =
          0xFF000000u | (std::uint32_t(PartOf(v, s.redMask)) << 16) |
          (std::uint32_t(PartOf(v, s.greenMask)) << 8) | std::uint32_t(PartOf(v, s.blueMask));
    }
}

void Desktop::Flush() { xcb_flush(s_->c); }

void Desktop::Bell() {
  xcb_bell(s_->c, 0);
  xcb_flush(s_->c);
}

// The window the cursor's place is read against: the root, or our own desktop window, whose
// patterns see the cursor relative to it.
xcb_window_t PointerWindow(const DesktopState& s) {
  return s.window.window != XCB_NONE ? s.window.window : s.root;
}

// Reads the reply of the query that is out if it has come in, without waiting.
bool TakePointerReply(DesktopState& s) {
  if (!s.pointerAhead) return false;
  void* ready = nullptr;
  xcb_generic_error_t* error = nullptr;
  if (!xcb_poll_for_reply(s.c, s.pointerCookie.sequence, &ready, &error)) return false;
  std::free(error);
  s.pointerAhead = false;
  ++s.counts.replies;
  Reply<xcb_query_pointer_reply_t> r(static_cast<xcb_query_pointer_reply_t*>(ready));
  if (r) {
    s.pointerLast = POINT{r->win_x, r->win_y};
    s.pointerKnown = true;
    s.pointerTime = std::chrono::steady_clock::now();
  }
  return true;
}

POINT Desktop::Pointer() {
  DesktopState& s = *s_;
  bool asked = s.pointerAhead;
  bool fresh = TakePointerReply(s);
  // A place older than a few Steps is too old to stand in: then the Step waits.
  bool recent = s.pointerKnown &&
                std::chrono::steady_clock::now() - s.pointerTime < std::chrono::milliseconds(250);
  if (asked && (fresh || recent)) {
    if (!fresh) ++s.counts.pointerLate;
    return s.pointerLast;
  }
  Reply<xcb_query_pointer_reply_t> r(
      Await(s, xcb_query_pointer_reply, xcb_query_pointer(s.c, PointerWindow(s))));
  if (!r) return POINT{-1, -1};
  s.pointerLast = POINT{r->win_x, r->win_y};
  s.pointerKnown = true;
  s.pointerTime = std::chrono::steady_clock::now();
  return s.pointerLast;
}

void Desktop::PrefetchPointer() {
  TakePointerReply(*s_);
  if (s_->pointerAhead) return;  // the one before is still out: no pile of queries
  s_->pointerCookie = xcb_query_pointer(s_->c, PointerWindow(*s_));
  s_->pointerAhead = true;
  xcb_flush(s_->c);
}

void Desktop::SettlePointer() { TakePointerReply(*s_); }

void Desktop::RoundTrip() {
  std::free(Await(*s_, xcb_get_input_focus_reply, xcb_get_input_focus(s_->c)));
}

bool Desktop::ScreenSaverTimeoutSet() {
  Reply<xcb_get_screen_saver_reply_t> r(
      Await(*s_, xcb_get_screen_saver_reply, xcb_get_screen_saver(s_->c)));
  return r && r->timeout > 0;
}

void Desktop::SuspendScreenSaver(bool suspend) {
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
    s.own[s.instanceWindow] = HWND();
  }
  xcb_grab_server(s.c);
  Reply<xcb_get_selection_owner_reply_t> owner(
      Await(s, xcb_get_selection_owner_reply, xcb_get_selection_owner(s.c, s.atoms[Instance])));
  bool free = owner && owner->owner == XCB_NONE;
  if (free) xcb_set_selection_owner(s.c, s.instanceWindow, s.atoms[Instance], XCB_CURRENT_TIME);
  Reply<xcb_get_selection_owner_reply_t> now(
      Await(s, xcb_get_selection_owner_reply, xcb_get_selection_owner(s.c, s.atoms[Instance])));
  xcb_ungrab_server(s.c);
  xcb_flush(s.c);
  return now && now->owner == s.instanceWindow;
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

bool Desktop::ProcessEvents() {
  DesktopState& s = *s_;
  bool any = false;
  bool workAreaChanged = false;
  while (xcb_generic_event_t* e = xcb_poll_for_event(s.c)) {
    any = true;
    NoteOwnWindowEvent(s, e);
    HandleEvent(s, e);
    if ((e->response_type & ~0x80) == XCB_PROPERTY_NOTIFY) {
      auto* ev = reinterpret_cast<xcb_property_notify_event_t*>(e);
      if (ev->window == s.root && ev->atom != XCB_NONE &&
          (ev->atom == s.workAreaAtom || ev->atom == s.currentDesktopAtom))
        workAreaChanged = true;
    }
    FollowEvent(s, e);
    std::free(e);
  }
  if (any || s.changed) SyncLayer(s);
  if ((any || s.surfaceInDoubt) && FollowDesktop(s)) SyncLayer(s);
  if (workAreaChanged) s.workArea = ReadWorkArea(s);
  // The work area changes with _NET_WORKAREA, and with the size of the screen or of our window.
  if (RECT now = WorkArea(); !(now == s.arrangedFor)) {
    bool first = s.arrangedFor.right == s.arrangedFor.left;
    s.arrangedFor = now;
    if (!first && HasBackend()) events::WorkAreaChanged();
  }
  // Reported last, when the window list is whole again; a listener may watch new windows.
  std::vector<DesktopState::Report> reports = std::move(s.reports);
  s.reports.clear();
  for (const DesktopState::Report& r : reports)
    if (auto it = s.watched.find(r.id); it != s.watched.end()) {
      OwnWindowListener listener = it->second.listener;
      listener(r.id, r.change, r.now);
    }
  if (any) xcb_flush(s.c);
  return any;
}

ConnectionCounts Desktop::Counts() const { return s_->counts; }

}  // namespace win::x11
