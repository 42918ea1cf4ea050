// The X side of the real desktop, in xcb: the connection opened and the surface first
// chosen, and the events read in order into the window list, the surface, the watched own
// windows and the work area. Requests are pipelined, every reply is checked, and an X error
// (a window that vanished between two requests) is never fatal.
#include "win/x11/x11_desktop_state.h"

#include "win/backend.h"
#include "win/desktop_events.h"

#include <xcb/randr.h>
#include <xcb/screensaver.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <string>

namespace win::x11 {

namespace {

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
      "_NET_SUPPORTING_WM_CHECK",
      "_NET_WM_SYNC_REQUEST_COUNTER",
      "_NET_WM_FRAME_DRAWN",
      "_NET_WM_STRUT_PARTIAL",
      "_NET_WM_STRUT",
      "_NET_SUPPORTED",
      "_NET_WM_USER_TIME"};
  xcb_intern_atom_cookie_t cookies[AtomCount];
  for (int i = 0; i < AtomCount; ++i)
    cookies[i] = xcb_intern_atom(s.c, 0, names[i].size(), names[i].c_str());
  for (int i = 0; i < AtomCount; ++i) {
    Reply<xcb_intern_atom_reply_t> r(Await(s, xcb_intern_atom_reply, cookies[i]));
    s.atoms[i] = r ? r->atom : XCB_NONE;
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
  if (randr && randr->present) randrVersion = xcb_randr_query_version(c, 1, 5);
  if (xfixes && xfixes->present) {
    Reply<xcb_xfixes_query_version_reply_t> v(Await(*s, xcb_xfixes_query_version_reply, xfixesVersion));
    s->hasXfixes = v && v->major_version >= 2;
    s->xfixesEvent = xfixes->first_event;
  }
  if (randr && randr->present) {
    Reply<xcb_randr_query_version_reply_t> v(Await(*s, xcb_randr_query_version_reply, randrVersion));
    s->hasRandr = v != nullptr;
    s->randrMonitors = v && (v->major_version > 1 || v->minor_version >= 5);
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
  ReadMonitors(*s);

  s->compositor = CompositorRunning(*s);
  s->traits = ReadTraits(*s);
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

bool Desktop::UsesOverlay() const { return s_->overlay; }
bool Desktop::UsesWindow() const { return s_->window.window != XCB_NONE; }
std::uint32_t Desktop::Surface() const { return s_->surface; }
int Desktop::ScreenNumber() const { return s_->screenNumber; }

void Desktop::Flush() {
  MarkFrame(*s_);
  xcb_flush(s_->c);
}

void Desktop::RoundTrip() {
  std::free(Await(*s_, xcb_get_input_focus_reply, xcb_get_input_focus(s_->c)));
}

bool Desktop::ProcessEvents(bool queuedOnly) {
  DesktopState& s = *s_;
  bool any = false;
  bool workAreaChanged = false;
  while (xcb_generic_event_t* e = queuedOnly ? xcb_poll_for_queued_event(s.c) : xcb_poll_for_event(s.c)) {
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
  if (s.monitorsInDoubt) ReadMonitors(s);
  if (any) ReadStrutsIfDocksChanged(s);
  // The work area changes with _NET_WORKAREA, a dock's strut, the monitors, and the size of
  // the screen or of our window.
  if (std::vector<MonitorArea> now = Monitors(); now != s.arrangedFor) {
    bool first = s.arrangedFor.empty();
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
  if (any) {
    MarkFrame(s);
    xcb_flush(s.c);
  }
  return any;
}

ConnectionCounts Desktop::Counts() const { return s_->counts; }

}  // namespace win::x11
