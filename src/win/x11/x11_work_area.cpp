// The work area and the monitors: _NET_WORKAREA where a window manager publishes it, the
// edges the docks keep for themselves (_NET_WM_STRUT_PARTIAL, else _NET_WM_STRUT: i3's bar
// publishes no work area), and RandR 1.5's monitors, each with the part of it they leave.
#include "win/x11/x11_desktop_state.h"

#include "win/geometry/rect.h"

#include <xcb/randr.h>

#include <algorithm>

namespace win::x11 {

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

// RandR 1.5's monitors, left to right; none where the server has none to tell (the screen
// is then one monitor).
void ReadMonitors(DesktopState& s) {
  s.monitorsInDoubt = false;
  s.monitors.clear();
  if (!s.randrMonitors) return;
  Reply<xcb_randr_get_monitors_reply_t> r(
      Await(s, xcb_randr_get_monitors_reply, xcb_randr_get_monitors(s.c, s.root, 1)));
  if (!r) return;
  for (auto m = xcb_randr_get_monitors_monitors_iterator(r.get()); m.rem; xcb_randr_monitor_info_next(&m))
    if (m.data->width > 0 && m.data->height > 0)
      s.monitors.push_back(MonitorArea{RECT{m.data->x, m.data->y, m.data->x + m.data->width, m.data->y + m.data->height},
                                       {}, m.data->primary != 0});
  // A monitor that holds others is the output's whole screen beside monitors set inside it
  // (xrandr --setmonitor): they are where the pictures go.
  auto holds = [](const RECT& a, const RECT& b) {
    return !(a == b) && a.left <= b.left && a.top <= b.top && a.right >= b.right && a.bottom >= b.bottom;
  };
  std::vector<MonitorArea> kept;
  for (const MonitorArea& m : s.monitors)
    if (std::none_of(s.monitors.begin(), s.monitors.end(), [&](const MonitorArea& o) { return holds(m.area, o.area); }))
      kept.push_back(m);
  s.monitors = std::move(kept);
  std::sort(s.monitors.begin(), s.monitors.end(),
            [](const MonitorArea& a, const MonitorArea& b) { return a.area.left < b.area.left; });
}

namespace {

// A dock's strut as the rectangles it keeps along the screen's edges: left, right, top,
// bottom widths, then (partial) each edge's first and last row or column.
std::vector<RECT> StrutRects(const std::uint32_t* v, int n, int width, int height) {
  auto at = [&](int i) { return LONG(std::min<std::uint32_t>(v[i], 0x7FFF)); };
  bool partial = n >= 12;
  auto span = [&](int i, LONG whole) { return partial ? std::pair<LONG, LONG>{at(i), at(i + 1) + 1} : std::pair<LONG, LONG>{0, whole}; };
  std::vector<RECT> rects;
  if (at(0) > 0) { auto [a, b] = span(4, height); rects.push_back(RECT{0, a, at(0), b}); }
  if (at(1) > 0) { auto [a, b] = span(6, height); rects.push_back(RECT{width - at(1), a, width, b}); }
  if (at(2) > 0) { auto [a, b] = span(8, width); rects.push_back(RECT{a, 0, b, at(2)}); }
  if (at(3) > 0) { auto [a, b] = span(10, width); rects.push_back(RECT{a, height - at(3), b, height}); }
  return rects;
}

// `area` less the struts that lie on it, each cutting from the edge it is nearest.
RECT LessStruts(RECT area, const std::vector<RECT>& struts) {
  for (const RECT& strut : struts) {
    RECT on;
    if (!IntersectRect(&on, &strut, &area)) continue;
    LONG fromLeft = on.right - area.left, fromRight = area.right - on.left;
    LONG fromTop = on.bottom - area.top, fromBottom = area.bottom - on.top;
    LONG least = std::min({fromLeft, fromRight, fromTop, fromBottom});
    if (least == fromBottom) area.bottom = on.top;
    else if (least == fromTop) area.top = on.bottom;
    else if (least == fromLeft) area.left = on.right;
    else area.right = on.left;
  }
  return area;
}

}  // namespace

// The struts of the mapped top-level windows and of the clients in their frames, read again
// whenever the mapped windows are not those they were read for.
void ReadStrutsIfDocksChanged(DesktopState& s) {
  std::vector<xcb_window_t> mapped;
  for (const TopWindow& w : s.windows)
    if (w.mapped && !s.own.count(w.id)) mapped.push_back(w.id);
  if (mapped == s.strutsReadFor) return;
  s.strutsReadFor = mapped;
  std::vector<xcb_window_t> asked = mapped;
  for (xcb_window_t w : mapped)
    if (auto client = s.frameClient.find(w); client != s.frameClient.end()) asked.push_back(client->second);
  std::vector<std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>> cookies;
  for (xcb_window_t w : asked)
    cookies.emplace_back(xcb_get_property(s.c, 0, w, s.atoms[NetWmStrutPartial], XCB_ATOM_CARDINAL, 0, 12),
                         xcb_get_property(s.c, 0, w, s.atoms[NetWmStrut], XCB_ATOM_CARDINAL, 0, 4));
  s.struts.clear();
  for (auto& [partialCookie, wholeCookie] : cookies) {
    Reply<xcb_get_property_reply_t> partial(Await(s, xcb_get_property_reply, partialCookie));
    Reply<xcb_get_property_reply_t> whole(Await(s, xcb_get_property_reply, wholeCookie));
    for (const auto& r : {partial.get(), whole.get()}) {
      int n = r && r->format == 32 ? xcb_get_property_value_length(r) / 4 : 0;
      if (n < 4) continue;
      std::vector<RECT> rects = StrutRects(static_cast<const std::uint32_t*>(xcb_get_property_value(r)), n,
                                           s.screenWidth, s.screenHeight);
      s.struts.insert(s.struts.end(), rects.begin(), rects.end());
      break;  // the partial one, where there is one, says all
    }
  }
}

RECT Desktop::WorkArea() const {
  if (s_->window.window != XCB_NONE) return ScreenRect();
  if (s_->workArea.right > s_->workArea.left) return s_->workArea;
  RECT left = LessStruts(ScreenRect(), s_->struts);
  return left.right > left.left && left.bottom > left.top ? left : ScreenRect();
}

std::vector<MonitorArea> Desktop::Monitors() const {
  const RECT screen = ScreenRect();
  if (s_->window.window != XCB_NONE || s_->monitors.empty()) return {MonitorArea{screen, WorkArea(), true}};
  const bool published = s_->workArea.right > s_->workArea.left;
  std::vector<MonitorArea> monitors;
  for (const MonitorArea& m : s_->monitors) {
    RECT area;
    if (!IntersectRect(&area, &m.area, &screen)) continue;
    RECT work = area;
    if (published && !IntersectRect(&work, &area, &s_->workArea)) work = area;
    work = LessStruts(work, s_->struts);
    if (work.right <= work.left || work.bottom <= work.top) work = area;
    monitors.push_back(MonitorArea{area, work, m.primary});
  }
  if (monitors.empty()) return {MonitorArea{screen, WorkArea(), true}};
  return monitors;
}

}  // namespace win::x11
