// The X events read in order and handed out: one table from event type to the handler named
// for it, each handler telling the parts in the same order, then the steps after a read.
// Invariant: every event the connection delivers goes through `handlers`, and through nothing else.
//
// The order the parts hear an event in, in every handler:
//   1. our own watched windows (what another client did to them, as it was);
//   2. the window list (the mirror of the list root's children, and the frames' clients);
//   3. our own windows' register (a window gone, a frame around one of ours);
//   4. the work area and the traits (the root's properties they are read from, the monitors,
//      the window manager's check window);
//   5. the surface (what its choice depends on, its background).
// After all the events of a read (ProcessEvents): the list's new windows probed, the frames
// around ours adopted, the list reported up; the surface follows the desktop; the work area,
// the monitors and the docks' struts are read again (the root's properties at most once a
// Step); what another client did to our windows is reported; drawing is flushed. A read stops
// at a termination signal, and after a bound of events.
#include "win/x11/x11_desktop_state.h"

#include "win/desktop_events.h"
#include "win/messages/queue_internal.h"

#include <xcb/randr.h>
#include <xcb/xfixes.h>

#include <csignal>

namespace win::x11 {

namespace {

template <class Event>
const Event& As(const xcb_generic_event_t* e) {
  return *reinterpret_cast<const Event*>(e);
}

// An X error: a window vanished between two requests, nothing more.
void OnError(DesktopState&, const xcb_generic_event_t*) {}

void OnCreateNotify(DesktopState& s, const xcb_generic_event_t* e) {
  const auto& ev = As<xcb_create_notify_event_t>(e);
  NoteCreated(s.list, ev);
  NoteRootChild(s.surface, s.x, s.list, ev.parent);
}

void OnDestroyNotify(DesktopState& s, const xcb_generic_event_t* e) {
  const auto& ev = As<xcb_destroy_notify_event_t>(e);
  NoteWatched(s.own, ev.event, ev.window, Desktop::OwnWindowChange::Destroyed, RECT{});
  NoteDestroyed(s.list, ev);
  ForgetOwn(s.own, ev.window);
  NoteTraitsWindowGone(s.traits, ev.window);
  NoteRootChild(s.surface, s.x, s.list, ev.event);
}

void OnMapNotify(DesktopState& s, const xcb_generic_event_t* e) {
  const auto& ev = As<xcb_map_notify_event_t>(e);
  NoteMapped(s.list, ev);
  NoteRootChild(s.surface, s.x, s.list, ev.event);
}

void OnUnmapNotify(DesktopState& s, const xcb_generic_event_t* e) {
  const auto& ev = As<xcb_unmap_notify_event_t>(e);
  NoteWatched(s.own, ev.event, ev.window, Desktop::OwnWindowChange::Unmapped, RECT{});
  NoteUnmapped(s.list, ev);
  NoteRootChild(s.surface, s.x, s.list, ev.event);
}

void OnConfigureNotify(DesktopState& s, const xcb_generic_event_t* e) {
  const auto& ev = As<xcb_configure_notify_event_t>(e);
  NoteWatched(s.own, ev.event, ev.window, Desktop::OwnWindowChange::Moved,
              RECT{ev.x, ev.y, ev.x + ev.width, ev.y + ev.height});
  // Our desktop window is no child of the list root: the user resized it.
  if (!ResizeWindowDesktop(s.surface, ev)) NoteConfigured(s.list, ev);
}

void OnGravityNotify(DesktopState& s, const xcb_generic_event_t* e) {
  NoteGravity(s.list, As<xcb_gravity_notify_event_t>(e));
}

void OnReparentNotify(DesktopState& s, const xcb_generic_event_t* e) {
  const auto& ev = As<xcb_reparent_notify_event_t>(e);
  // One of ours going into a frame: the frame is ours too (asked before the list drops it).
  if (ev.event == s.list.listRoot && ev.parent != s.list.listRoot && s.own.ids.count(ev.window))
    AdoptFrame(s.own, ev.window, TopLevelOf(s.x, s.list, ev.parent));
  NoteReparented(s.list, ev);
  if (ev.event == s.list.listRoot && s.surface.overlay.up && ev.window == s.surface.surface) {
    if (ev.parent != s.list.listRoot && s.surface.composited) PresentAgain(s.own, s.x);
    StackAllAboveSurface(s.own, s.x, s.surface, s.list);
    // A manager's frame round it takes no input either: a click on the bare desktop reaches
    // the desktop shell.
    if (ev.parent != s.list.listRoot) TakeNoInputUpTo(s.x, ev.parent, s.list.listRoot);
  }
  NoteRootChild(s.surface, s.x, s.list, ev.event);
}

void OnCirculateNotify(DesktopState& s, const xcb_generic_event_t* e) {
  NoteCirculated(s.list, As<xcb_circulate_notify_event_t>(e));
}

void OnPropertyNotify(DesktopState& s, const xcb_generic_event_t* e) {
  const auto& ev = As<xcb_property_notify_event_t>(e);
  if (ev.window == s.x.root) NoteRootProperty(s.workArea, s.x, ev.atom);
  if (ev.window == s.x.root) NoteTraitsProperty(s.traits, s.x, ev.atom);
  if (ev.atom == s.x.atoms[SwmVroot]) {
    if (s.list.listRoot != s.x.root) Doubt(s.surface);
    else NoteVrootMark(s.list, ev.window);
  }
  // A setter's root pixmap, or xsetroot's mark of its colours (set where the visual has a
  // colormap; a plain colour on a TrueColor screen tells no client).
  if (ev.window == s.x.root &&
      (ev.atom == s.x.atoms[XRootPmapId] || ev.atom == s.x.atoms[EsetrootPmapId] ||
       ev.atom == s.x.atoms[XSetrootId]))
    s.wallpaperStale = true;
}

void OnClientMessage(DesktopState& s, const xcb_generic_event_t* e) {
  if (HandleFrameDrawn(s.surface.frames, s.x, s.surface, As<xcb_client_message_event_t>(e))) return;
  // Closing our desktop's window ends the session as a termination signal does.
  if (IsCloseRequest(s.surface.window, e)) std::raise(SIGTERM);
}

// The server painted part of our surface with its background: a window dragged across it, or
// our desktop window resized. What was drawn there is gone.
void OnExpose(DesktopState& s, const xcb_generic_event_t* e) {
  const auto& ev = As<xcb_expose_event_t>(e);
  if (ev.window == s.surface.surface)
    events::DesktopExposed(Region(RECT{ev.x, ev.y, ev.x + ev.width, ev.y + ev.height}));
}

// XFixes: the compositor's selection changed hands.
void OnSelectionNotify(DesktopState& s, const xcb_generic_event_t* e) {
  if (NoteCompositorSelection(s.traits, s.x, As<xcb_xfixes_selection_notify_event_t>(e)))
    Doubt(s.surface);
}

// RandR: the screen has a new size.
void OnScreenChangeNotify(DesktopState& s, const xcb_generic_event_t* e) {
  const auto& ev = As<xcb_randr_screen_change_notify_event_t>(e);
  if (ev.root != s.x.root) return;
  NoteMonitorsChanged(s.workArea);  // monitors set or taken away are told so as well
  bool turned = ev.rotation & (XCB_RANDR_ROTATION_ROTATE_90 | XCB_RANDR_ROTATION_ROTATE_270);
  ResizeScreen(s.surface, s.x, s.list, turned ? ev.height : ev.width,
               turned ? ev.width : ev.height);
}

}  // namespace

void RouteEvents(DesktopState& s) {
  auto& h = s.handlers;
  h.fill(nullptr);
  h[0] = OnError;
  h[XCB_CREATE_NOTIFY] = OnCreateNotify;
  h[XCB_DESTROY_NOTIFY] = OnDestroyNotify;
  h[XCB_MAP_NOTIFY] = OnMapNotify;
  h[XCB_UNMAP_NOTIFY] = OnUnmapNotify;
  h[XCB_CONFIGURE_NOTIFY] = OnConfigureNotify;
  h[XCB_GRAVITY_NOTIFY] = OnGravityNotify;
  h[XCB_REPARENT_NOTIFY] = OnReparentNotify;
  h[XCB_CIRCULATE_NOTIFY] = OnCirculateNotify;
  h[XCB_PROPERTY_NOTIFY] = OnPropertyNotify;
  h[XCB_CLIENT_MESSAGE] = OnClientMessage;
  h[XCB_EXPOSE] = OnExpose;
  if (s.x.hasXfixes) h[(s.x.xfixesEvent + XCB_XFIXES_SELECTION_NOTIFY) & 0x7F] = OnSelectionNotify;
  if (s.x.hasRandr)
    h[(s.x.randrEvent + XCB_RANDR_SCREEN_CHANGE_NOTIFY) & 0x7F] = OnScreenChangeNotify;
}

namespace {

// The list's new windows probed, the frames around ours adopted, the list reported up.
void SettleList(DesktopState& s) {
  ProbeNew(s.list, s.x, s.own, s.surface);
  AdoptFrames(s.own, s.list.frameClient);
  ReportToLayer(s.list, s.own, s.surface);
}

// The work area read again, and the wallpaper followed; what the root's properties changed is
// read only where a Step allows it (the docks' struts follow the window list at once).
void Reread(DesktopState& s) {
  WorkAreaState& area = s.workArea;
  const bool hold = !s.rereadAllowed;
  const bool stale = area.stale, monitorsStale = area.monitorsStale;
  if (hold) area.stale = area.monitorsStale = false;
  RefreshWorkArea(area, s.x, s.list, s.own.ids, s.surface.screenWidth,
                  s.surface.screenHeight);
  if (hold) {
    area.stale = stale, area.monitorsStale = monitorsStale;
    return;
  }
  if (s.wallpaperStale) FollowWallpaper(s.surface, s.x, s.list, s.own);
  if (stale || monitorsStale || s.wallpaperStale) s.rereadAllowed = false;
  s.wallpaperStale = false;
}

// The events one read hands out at most: a flood that comes faster than they are handled
// must not keep the Steps waiting for its end.
constexpr int kMostEventsARead = 10000;

}  // namespace

bool Desktop::ProcessEvents(XRead read) {
  DesktopState& s = *s_;
  bool any = false;
  bool drained = false;  // the read took everything there was: a burst of news is over
  bool socketRead = false;  // XRead::Once: the one read, made when the queue ran dry
  // A termination signal is acted on before any event still queued: the end comes at once.
  for (int taken = 0; taken < kMostEventsARead && !PendingTerminationSignal(); ++taken) {
    xcb_generic_event_t* e = read == XRead::Drain ? xcb_poll_for_event(s.x.c) : xcb_poll_for_queued_event(s.x.c);
    if (!e && read == XRead::Once && !socketRead) {
      socketRead = true;
      e = xcb_poll_for_event(s.x.c);
    }
    if (!e) {
      drained = true;
      break;
    }
    if (TakePointerEvent(s.pointer, s.x, e)) {
      std::free(e);
      continue;
    }
    any = true;
    if (EventHandler handler = s.handlers[e->response_type & 0x7F]) handler(s, e);
    std::free(e);
  }
  // Whatever the server told may have changed what the surface shows: a window gone leaves
  // its background, a new surface holds nothing of ours.
  if (any) s.surface.lastPut.valid = false;
  if (PendingTerminationSignal()) {
    // The end has come: the root's news (a flood, maybe) is no longer heard, so that the
    // shut-down's few round trips wait behind what the server had already queued only.
    std::uint32_t rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_EXPOSURE;
    xcb_change_window_attributes(s.x.c, s.x.root, XCB_CW_EVENT_MASK, &rootMask);
    xcb_flush(s.x.c);
    return any;
  }
  if (any || s.list.changed) SettleList(s);
  if ((any || s.surface.inDoubt) && FollowDesktop(s.surface, s.x, s.traits, s.list, s.own)) {
    s.surface.lastPut.valid = false;
    SettleList(s);
  }
  // Read again at once when the news has stopped coming; in a flood, once a Step.
  if (drained && read == XRead::Drain) s.rereadAllowed = true;
  Reread(s);
  // Kept from read to read; the layer has one thread.
  static std::vector<MonitorArea>& monitors = *new std::vector<MonitorArea>;
  MonitorsInto(monitors);
  ArrangeIconsFor(s.workArea, monitors);
  // Reported last, when the window list is whole again; a listener may watch new windows.
  for (const OwnWindows::Report& r : TakeReports(s.own))
    if (auto it = s.own.watched.find(r.id); it != s.own.watched.end()) {
      OwnWindowListener listener = it->second.listener;
      listener(r.id, r.change, r.now);
    }
  if (any) {
    MarkFrame(s.surface.frames, s.x);
    xcb_flush(s.x.c);
  }
  return any;
}

void Desktop::AllowRereads() { s_->rereadAllowed = true; }

}  // namespace win::x11
