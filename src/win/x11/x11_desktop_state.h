// The X desktop's state record and the parts' shared steps, for the files of this folder
// only: the connection and its atoms, the mirror of the top-level windows, the surface and
// the overlay, our own windows, the pointer query in flight.
#pragma once

#include "win/x11/x11_desktop.h"
#include "win/windows/walls.h"
#include "win/x11/window_desktop.h"

#include <xcb/xcb.h>
#include <xcb/xcbext.h>  // xcb_poll_for_reply

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace win::x11 {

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
  NetWmStateSticky, NetWmName, Utf8String, WmState, EsetrootPmapId, NetClientListStacking, NetFrameExtents, NetSupportingWmCheck,
  NetWmSyncRequestCounter, NetWmFrameDrawn, NetWmStrutPartial, NetWmStrut, NetSupported, NetWmUserTime, AtomCount
};

// One child of the list root, as the server last told us.
struct TopWindow {
  xcb_window_t id = XCB_NONE;
  bool inputOutput = true;
  bool mapped = false;
  int x = 0, y = 0, width = 0, height = 0, border = 0;
  Margins shadow;  // _GTK_FRAME_EXTENTS (for a frame: its client's)
  // For a window manager's frame that publishes _NET_FRAME_EXTENTS: its client's outer box,
  // from the frame's top-left corner, and the frame drawn around it.
  std::optional<RECT> clientBox;
  Margins frameDrawn;
  bool desktopShell = false;
  bool probed = false;
  xcb_window_t vrootMark = XCB_NONE;  // the window its __SWM_VROOT names, if it has one
  bool unlisted = false;  // not among its parent's children: a compositor's overlay window
  HWND hwnd;
  RECT reported{};  // the wall last reported for `hwnd`
};

// What the window manager and the compositor publish, as far as the overlay's kind depends
// on it (x11_traits.cpp).
struct DesktopTraits {
  xcb_window_t checkWindow = XCB_NONE;  // a window manager's live _NET_SUPPORTING_WM_CHECK
  bool keepsDesktopWindows = false;     // it names _NET_WM_WINDOW_TYPE_DESKTOP in _NET_SUPPORTED
  bool compositor = false;              // someone owns _NET_WM_CM_Sn
  bool compositingManager = false;      // ... and it is the window manager itself
  bool wallpaperPublished = false;      // _XROOTPMAP_ID or ESETROOT_PMAP_ID
  friend bool operator==(const DesktopTraits&, const DesktopTraits&) = default;
};

// The whole X desktop, one record shared by the files of this folder.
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
  std::vector<HWND> reportedOrder;  // the stack last reported up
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
  std::vector<MonitorArea> arrangedFor;  // the monitors the layer's icons were last laid out for
  // RandR 1.5's monitors (none: the screen is one), and the edges the docks keep for
  // themselves (_NET_WM_STRUT_PARTIAL), read again when the mapped windows change.
  bool randrMonitors = false;
  bool monitorsInDoubt = false;
  std::vector<MonitorArea> monitors;
  std::vector<RECT> struts;
  std::vector<xcb_window_t> strutsReadFor;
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
  bool overlayWantsArgb = false;          // the traits asked for a transparent overlay
  DesktopTraits traits;                   // as last read
  bool traitsInDoubt = false;             // something they are read from changed
  xcb_pixmap_t ownPicture = XCB_NONE;  // a shell's picture read for the overlay, ours to free
  // Where the compositor paints a desktop of its own that no X window holds (mutter), the
  // overlay is a 32-bit window whose background is transparent: an erase there shows that
  // desktop. `ownPicture` then holds the screen as it was before the overlay mapped, what a
  // read of a transparent pixel gives.
  bool overlayArgb = false;
  xcb_colormap_t overlayColormap = XCB_NONE;
  xcb_gcontext_t overlayGc = XCB_NONE;
  std::uint32_t overlayGcForeground = 0;
  std::uint32_t overlayRender = 0, pictureRender = 0;  // RENDER pictures of the two
  std::uint32_t overlayFormat = 0, pictureFormat = 0;  // and their formats
  // The frame protocol on the 32-bit overlay (x11_frame_sync.cpp): its two counters (none
  // without the SYNC extension), the extended one's value, whether anything was drawn since
  // it last moved, and what was drawn since the compositor last said it showed a frame.
  std::uint32_t frameCounters[2] = {};
  std::uint64_t frameSerial = 0;
  bool frameOpen = false;
  Region unshown;
};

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

// Pixels (x11_pixels.cpp).
std::uint32_t PixelFromRgb(const DesktopState& s, int r, int g, int b);

// What a window is (x11_window_probe.cpp).
xcb_window_t WindowProperty(DesktopState& s, xcb_window_t w, xcb_atom_t atom, xcb_atom_t type);
xcb_window_t WindowOf(DesktopState& s, xcb_get_property_cookie_t cookie);
xcb_window_t TopLevelOf(DesktopState& s, xcb_window_t w);
void Probe(DesktopState& s, std::vector<TopWindow*> batch);

// The window list (x11_window_list.cpp).
TopWindow* Find(DesktopState& s, xcb_window_t id);
void Restack(DesktopState& s, xcb_window_t id, xcb_window_t sibling);
WindowFacts FactsOf(const DesktopState& s, const TopWindow& w);
void SyncLayer(DesktopState& s);
void HandleEvent(DesktopState& s, xcb_generic_event_t* e);
void ListWindowsOf(DesktopState& s, xcb_window_t listRoot);

// The traits (x11_traits.cpp).
DesktopTraits ReadTraits(DesktopState& s);
bool OverlayKeptByManager(const DesktopTraits& t);
bool OverlayTransparent(const DesktopTraits& t, bool shell);

// The surface (x11_surface.cpp).
bool CompositorRunning(DesktopState& s);
const TopWindow* CoveringShell(const DesktopState& s);
void ChooseSurface(DesktopState& s);
void FollowEvent(DesktopState& s, xcb_generic_event_t* e);
bool FollowDesktop(DesktopState& s);

// The overlay (x11_overlay.cpp).
void SetOverlayBackground(DesktopState& s);
void KeepOverlayDown(DesktopState& s, bool now);
void CreateOverlay(DesktopState& s);
void DropOverlay(DesktopState& s);
// An empty input shape: clicks fall through `w` to what lies below.
void TakeNoInput(DesktopState& s, xcb_window_t w);
void FlattenOverlay(DesktopState& s, const RECT& area);

// The compositor's view of the 32-bit overlay kept current (x11_frame_sync.cpp).
void StartFrameSync(DesktopState& s);
void StopFrameSync(DesktopState& s);
void NoteOverlayDrawn(DesktopState& s, const RECT& area);
void MarkFrame(DesktopState& s);
bool HandleFrameDrawn(DesktopState& s, const xcb_generic_event_t* e);

// Our own windows (x11_own_windows.cpp).
void ShowGround(DesktopState& s, xcb_window_t id, const RECT& frame);
void StackAboveSurface(DesktopState& s, xcb_window_t id);
bool OwnBelowSurface(const DesktopState& s);
void NoteOwnWindowEvent(DesktopState& s, const xcb_generic_event_t* e);

// The work area and the monitors (x11_work_area.cpp).
RECT ReadWorkArea(DesktopState& s);
void ReadMonitors(DesktopState& s);
void ReadStrutsIfDocksChanged(DesktopState& s);

}  // namespace win::x11
