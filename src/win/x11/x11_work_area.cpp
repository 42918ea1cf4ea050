// The work area and the monitors: _NET_WORKAREA where a window manager publishes it, less
// the edges the docks keep (their struts), on each of RandR 1.5's monitors.
#include "win/x11/x11_desktop_state.h"

#include "win/backend.h"
#include "win/desktop_events.h"
#include "win/geometry/rect.h"

#include <xcb/randr.h>

#include <algorithm>

namespace win::x11 {

// The work area a window manager publishes for the current desktop, within the screen; empty
// when there is none that leaves anything.
void ReadWorkArea(WorkAreaState& area, const Connection& x) {
  // Cleared before the early returns below, so a read that finds nothing is not repeated on each
  // refresh but waits for the next property change. Emptying `published` here likewise makes each
  // of those returns mean "none published".
  area.stale = false;
  area.published = RECT{};
  if (x.atoms[NetWorkarea] == XCB_NONE) return;
  // Both requests go out before either reply is awaited, so the two cost one round trip. The
  // length counts 32-bit units: room for 64 desktops of four values.
  xcb_get_property_cookie_t areas =
      xcb_get_property(x.c, 0, x.root, x.atoms[NetWorkarea], XCB_ATOM_CARDINAL, 0, 4 * 64);
  xcb_get_property_cookie_t current =
      xcb_get_property(x.c, 0, x.root, x.atoms[NetCurrentDesktop], XCB_ATOM_CARDINAL, 0, 1);
  Reply<xcb_get_property_reply_t> a(Await(x, xcb_get_property_reply, areas));
  Reply<xcb_get_property_reply_t> d(Await(x, xcb_get_property_reply, current));
  if (!a || a->format != 32) return;
  // Sixteen bytes are one desktop's x, y, width and height; an incomplete last group is dropped,
  // so 40 bytes count as 2 desktops.
  int count = xcb_get_property_value_length(a.get()) / 16;
  if (count == 0) return;
  std::uint32_t desk = 0;
  if (d && d->format == 32 && xcb_get_property_value_length(d.get()) >= 4)
    desk = *static_cast<std::uint32_t*>(xcb_get_property_value(d.get()));
  // A desktop beyond the list takes the first entry, which also keeps the pointer below inside the
  // reply.
  if (desk >= std::uint32_t(count)) desk = 0;
  auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(a.get())) + 4 * desk;
  // The values are unsigned and come from another program. Capped at 32767, a position plus a size
  // is at most 65534 and cannot overflow.
  RECT r{LONG(std::min<std::uint32_t>(v[0], 0x7FFF)), LONG(std::min<std::uint32_t>(v[1], 0x7FFF)),
         0, 0};
  r.right = r.left + LONG(std::min<std::uint32_t>(v[2], 0x7FFF));
  r.bottom = r.top + LONG(std::min<std::uint32_t>(v[3], 0x7FFF));
  RECT screen{0, 0, x.screen->width_in_pixels, x.screen->height_in_pixels};
  RECT inside;
  // An area that misses the screen or has no width or height fails here and leaves `published`
  // empty.
  if (IntersectRect(&inside, &r, &screen)) area.published = inside;
}

void NoteRootProperty(WorkAreaState& area, const Connection& x, xcb_atom_t atom) {
  // An atom the connection lacks is XCB_NONE too, so without the first test an event with no atom
  // would match it.
  if (atom != XCB_NONE && (atom == x.atoms[NetWorkarea] || atom == x.atoms[NetCurrentDesktop]))
    area.stale = true;
}

void NoteMonitorsChanged(WorkAreaState& area) { area.monitorsStale = true; }

// The left, right, top and bottom widths, then (partial) each edge's first and last row or
// column, the last one included.
std::vector<RECT> StrutRects(const std::uint32_t* v, int n, int width, int height) {
  if (n < 4) return {};
  auto at = [&](int i) { return LONG(std::min<std::uint32_t>(v[i], 0x7FFF)); };
  // The last row or column is inclusive, while a RECT's right and bottom are not, hence the + 1: 0
  // to 1919 becomes 0 to 1920. With only the four widths, the strut runs along the whole edge.
  auto span = [&](int i, LONG whole) {
    return n >= 12 ? std::pair<LONG, LONG>{at(i), at(i + 1) + 1} : std::pair<LONG, LONG>{0, whole};
  };
  std::vector<RECT> rects;
  if (at(0) > 0) rects.push_back(RECT{0, span(4, height).first, at(0), span(4, height).second});
  if (at(1) > 0) rects.push_back(RECT{width - at(1), span(6, height).first, width, span(6, height).second});
  if (at(2) > 0) rects.push_back(RECT{span(8, width).first, 0, span(8, width).second, at(2)});
  // A bottom strut of 28 on a screen 1080 high becomes the rows 1052 to 1080.
  if (at(3) > 0) rects.push_back(RECT{span(10, width).first, height - at(3), span(10, width).second, height});
  return rects;
}

RECT LessStruts(RECT area, const std::vector<RECT>& struts) {
  // Each strut is cut from what the earlier ones left, so one lying wholly in a strip already
  // removed takes nothing more.
  for (const RECT& strut : struts) {
    RECT on;
    if (!IntersectRect(&on, &strut, &area)) continue;
    // Each figure is what the area would lose if cut from that edge up to the strut's far side.
    // For a 1920x1080 area and a full-width strut on rows 1052 to 1080 they are 1920, 1920, 1080
    // and 28, so the bottom moves up to 1052.
    LONG fromLeft = on.right - area.left, fromRight = area.right - on.left;
    LONG fromTop = on.bottom - area.top, fromBottom = area.bottom - on.top;
    LONG least = std::min({fromLeft, fromRight, fromTop, fromBottom});
    if (least == fromBottom) area.bottom = on.top;
    else if (least == fromTop) area.top = on.bottom;
    else if (least == fromLeft) area.left = on.right;
    else area.right = on.left;
  }
  // Empty when a strut covers the whole area, so callers must test for that.
  return area;
}


namespace {

// RandR 1.5's monitors, left to right; none where the server has none to tell. A monitor
// that holds others is an output's whole screen beside monitors set inside it (xrandr
// --setmonitor): those are where the pictures go.
void ReadMonitors(WorkAreaState& area, const Connection& x) {
  area.monitorsStale = false;
  area.monitors.clear();
  if (!x.hasRandrMonitors) return;
  Reply<xcb_randr_get_monitors_reply_t> r(
      Await(x, xcb_randr_get_monitors_reply, xcb_randr_get_monitors(x.c, x.root, 1)));
  if (!r) return;
  std::vector<MonitorArea> all;
  for (auto m = xcb_randr_get_monitors_monitors_iterator(r.get()); m.rem; xcb_randr_monitor_info_next(&m))
    if (m.data->width > 0 && m.data->height > 0)
      all.push_back(MonitorArea{RECT{m.data->x, m.data->y, m.data->x + m.data->width, m.data->y + m.data->height},
                                {}, m.data->primary != 0});
  // Equal rectangles do not hold each other; otherwise two mirrored outputs would each rule out
  // the other and neither would remain.
  auto holds = [](const RECT& a, const RECT& b) {
    return !(a == b) && a.left <= b.left && a.top <= b.top && a.right >= b.right && a.bottom >= b.bottom;
  };
  for (const MonitorArea& m : all)
    if (std::none_of(all.begin(), all.end(), [&](const MonitorArea& o) { return holds(m.area, o.area); }))
      area.monitors.push_back(m);
  std::sort(area.monitors.begin(), area.monitors.end(),
            [](const MonitorArea& a, const MonitorArea& b) { return a.area.left < b.area.left; });
}

void ReadStruts(WorkAreaState& area, const Connection& x, const std::vector<xcb_window_t>& asked, int width,
                int height) {
  // Every window's two requests are sent before the first reply is awaited, so the wait does not
  // grow by a round trip for each window.
  std::vector<std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>> cookies;
  for (xcb_window_t w : asked)
    cookies.emplace_back(xcb_get_property(x.c, 0, w, x.atoms[NetWmStrutPartial], XCB_ATOM_CARDINAL, 0, 12),
                         xcb_get_property(x.c, 0, w, x.atoms[NetWmStrut], XCB_ATOM_CARDINAL, 0, 4));
  area.struts.clear();
  for (auto& [partialCookie, wholeCookie] : cookies) {
    Reply<xcb_get_property_reply_t> partial(Await(x, xcb_get_property_reply, partialCookie));
    Reply<xcb_get_property_reply_t> whole(Await(x, xcb_get_property_reply, wholeCookie));
    // The four-value property counts only when the partial one is absent or unusable; adding both
    // would turn a partial strut into one along the whole edge.
    for (const xcb_get_property_reply_t* r : {partial.get(), whole.get()}) {
      int n = r && r->format == 32 ? xcb_get_property_value_length(r) / 4 : 0;
      if (n < 4) continue;
      std::vector<RECT> rects = StrutRects(static_cast<const std::uint32_t*>(xcb_get_property_value(r)), n, width, height);
      area.struts.insert(area.struts.end(), rects.begin(), rects.end());
      break;  // the partial one, where there is one, says all
    }
  }
}

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace

void RefreshWorkArea(WorkAreaState& area, const Connection& x, const WindowList& list,
                     const std::map<xcb_window_t, HWND>& own, int screenWidth, int screenHeight) {
  if (area.stale) ReadWorkArea(area, x);
  if (area.monitorsStale) ReadMonitors(area, x);
  // Asked after every read of the events, among every window on the desktop.
  const bool ownSame = own.size() == area.strutsOwn.size() &&
                       std::equal(own.begin(), own.end(), area.strutsOwn.begin(),
                                  [](const auto& a, xcb_window_t b) { return a.first == b; });
  // `own` is walked in key order and strutsOwn was filled in that order, so the two can be
  // compared element by element.
  if (list.version == area.strutsListVersion && ownSame) return;
  // Noted before the windows are compared, so the next call can return early even if this one
  // finds them unchanged.
  area.strutsListVersion = list.version;
  if (!ownSame) {
    area.strutsOwn.clear();
    for (const auto& [id, hwnd] : own) area.strutsOwn.push_back(id);
  }
  const std::vector<TopWindow>& windows = list.windows;
  const std::map<xcb_window_t, xcb_window_t>& frameClient = list.frameClient;
  // Without copying the list, and of our few windows only where an id lies among theirs.
  auto ours = [&own](xcb_window_t id) {
    // The empty test must come first, since begin() and rbegin() may not be dereferenced on an
    // empty map.
    return !own.empty() && id >= own.begin()->first && id <= own.rbegin()->first && own.count(id);
  };
  std::size_t same = 0;
  bool unchanged = true;
  for (const TopWindow& w : windows) {
    // `same` counts the leading windows that match the last read. Order matters: the same windows
    // in another order are read again.
    if (!w.mapped || ours(w.id)) continue;
    if (same == area.strutsReadFor.size() || area.strutsReadFor[same] != w.id) {
      unchanged = false;
      break;
    }
    ++same;
  }
  // The count catches windows gone from the end: read for A, B, C and now only A, B, the loop
  // finds no difference but stops at 2 of 3.
  if (unchanged && same == area.strutsReadFor.size()) return;
  std::vector<xcb_window_t> mapped;
  for (const TopWindow& w : windows)
    if (w.mapped && !ours(w.id)) mapped.push_back(w.id);
  // Kept without the clients added below, because the comparison above sees only the listed
  // windows.
  area.strutsReadFor = mapped;
  std::vector<xcb_window_t> asked = mapped;
  for (xcb_window_t w : mapped)
    if (auto client = frameClient.find(w); client != frameClient.end()) asked.push_back(client->second);
  ReadStruts(area, x, asked, screenWidth, screenHeight);
}

void ArrangeIconsFor(WorkAreaState& area, const std::vector<MonitorArea>& now) {
  if (now == area.arrangedFor) return;
  // The first call only records the monitors and raises no event, as there was no earlier layout
  // to differ from.
  bool first = area.arrangedFor.empty();
  area.arrangedFor = now;
  if (!first && HasBackend()) events::WorkAreaChanged();
}

// The work area changes with _NET_WORKAREA, a dock's strut, and the size of the screen or of
// our window.
RECT Desktop::WorkArea() const {
  const RECT& published = s_->workArea.published;
  // When the desktop is shown in a window of ours, neither the published area nor the docks'
  // struts apply to it.
  if (s_->surface.window.window != XCB_NONE) return ScreenRect();
  if (!Empty(published)) return published;
  RECT left = LessStruts(ScreenRect(), s_->workArea.struts);
  // Struts that leave nothing are ignored altogether, so the caller does not get an empty work
  // area here.
  return Empty(left) ? ScreenRect() : left;
}

std::vector<MonitorArea> Desktop::Monitors() const {
  std::vector<MonitorArea> monitors;
  MonitorsInto(monitors);
  return monitors;
}

void Desktop::MonitorsInto(std::vector<MonitorArea>& monitors) const {
  const RECT screen = ScreenRect();
  const WorkAreaState& a = s_->workArea;
  monitors.clear();
  if (s_->surface.window.window == XCB_NONE)
    for (const MonitorArea& m : a.monitors) {
      RECT area;
      // A monitor wholly outside the screen is left out, and one partly outside is trimmed to it.
      if (!IntersectRect(&area, &m.area, &screen)) continue;
      RECT work = area;
      // A published area may cover one monitor only: with 0 to 1920 published, a monitor at 1920
      // to 3840 misses it and starts from its full area instead of an empty one.
      if (!Empty(a.published) && !IntersectRect(&work, &area, &a.published)) work = area;
      // Struts are taken off the published area as well. Where that already stops at row 1052, a
      // strut on rows 1052 to 1080 no longer meets it and cuts nothing twice.
      work = LessStruts(work, a.struts);
      if (Empty(work)) work = area;
      monitors.push_back(MonitorArea{area, work, m.primary});
    }
  // Callers thus get at least one monitor: the whole screen, marked primary, when we draw in our
  // own window or RandR gave none on the screen.
  if (monitors.empty()) monitors.push_back(MonitorArea{screen, WorkArea(), true});
}

}  // namespace win::x11
