// The surface every pattern draws on: the root, a virtual root, an overlay of our own, or a
// desktop window of our own (--window), with what follows it: the overlay's making and
// background, the compositor's frame protocol on the 32-bit overlay, the pen of the pixels.
// Written by x11_surface.cpp (the choice) and x11_overlay.cpp (the overlay); its frame sync
// only by x11_frame_sync.cpp and its pen only by x11_pixels.cpp. The other parts read it.
#pragma once

#include "win/geometry/region.h"
#include "win/x11/window_desktop.h"
#include "win/x11/x11_connection.h"

#include <xcb/shm.h>

#include <cstdint>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

namespace win::x11 {

struct OwnWindows;
struct TopWindow;
struct Traits;
struct WindowList;

// The frame protocol on the 32-bit overlay (x11_frame_sync.cpp): its two counters (none
// without the SYNC extension), the extended one's value, whether anything was drawn since
// it last moved, and what was drawn since the compositor last said it showed a frame.
struct FrameSync {
  std::uint32_t counters[2] = {};
  std::uint64_t serial = 0;
  bool open = false;
  Region unshown;
};

// The overlay of our own, while it is up (x11_overlay.cpp).
struct Overlay {
  bool up = false;
  bool managed = false;  // a window manager's desktop window, not override-redirect
  // Its background when it is a picture of its own (a wallpaper pixmap, a shell's picture),
  // which our windows over it cut their grounds from; and such a picture read by us, ours to free.
  xcb_pixmap_t pixmap = XCB_NONE;
  xcb_pixmap_t picture = XCB_NONE;
  // Where the compositor paints a desktop of its own that no X window holds, the overlay is a
  // 32-bit window whose background is transparent: an erase there shows that desktop.
  // `picture` then holds the screen as it was before the overlay mapped, what a read of a
  // transparent pixel gives.
  bool argb = false;
  bool wantsArgb = false;  // the traits asked for a transparent overlay when it was made
  bool lowerAsked = false;  // managed: found below a shell's window, which was asked to go below
  xcb_colormap_t colormap = XCB_NONE;
  xcb_gcontext_t gc = XCB_NONE;
  std::uint32_t render = 0, pictureRender = 0;  // RENDER pictures of the overlay and of `picture`
  std::uint32_t format = 0, pictureFormat = 0;  // and their formats
};

// The foreground last set on a GC of the surface (x11_pixels.cpp).
struct Pen {
  xcb_gcontext_t gc = XCB_NONE;
  std::uint32_t pixel = 0;
};

// The last image put on the surface, in the layer's pixels before their conversion, with
// where, through which clip, with which alpha and through which shared segment (0: the
// socket; a put again puts pixels of the segment it did not write): a put at the same place
// through the same clip sends only the blocks that differ (a Nyoro Step changes a fifth of its
// band). Forgotten whenever anything else draws on the surface or the server tells of any
// change (x11_pixels.cpp, x11_events.cpp).
struct LastPut {
  bool valid = false;
  xcb_window_t surface = XCB_NONE;
  std::uint32_t alpha = 0;
  xcb_shm_seg_t segment = 0;
  RECT area{};
  std::vector<RECT> clip;
  std::vector<std::uint32_t> pixels;  // area's width × height; meaningful inside clip
};

// The segment of memory shared with the server that images are put from where it has MIT-SHM
// and can attach our memory (x11_pixels.cpp). It is laid out as the screen is, each pixel in
// one place of it, and only a put writes it, just before it sends its box: a put the server
// reads late shows each pixel as new as the put or newer, and a pixel that changed since is
// in a later put's box. Once the attach fails, every put goes through the socket.
struct SharedImage {
  xcb_shm_seg_t segment = 0;  // 0: none, the socket
  xcb_void_cookie_t attached{};
  bool checked = false;  // the attach's answer is read
  std::uint32_t* pixels = nullptr;
  int width = 0, height = 0;  // its rows are `width` pixels
  // The surface its pixels were last written for: a put on another one waits for the server
  // to have read them, or a late put there would show the other surface's pixels.
  xcb_window_t surface = XCB_NONE;
};

// The colours drawn on a visual that is not TrueColor, each allocated in the screen's default
// colormap when first drawn, or the nearest cell's once the colormap is full (x11_pixels.cpp).
struct Palette {
  std::unordered_map<std::uint32_t, std::uint32_t> pixels;  // 0xRRGGBB → its pixel
  std::vector<std::uint32_t> cells;  // once the colormap is full: each cell's 0xRRGGBB, by pixel
};

struct SurfaceState {
  SurfaceChoice choice = SurfaceChoice::Automatic;
  xcb_window_t surface = XCB_NONE;  // the drawable
  xcb_gcontext_t gc = XCB_NONE;     // made on the root: the overlay may come and go, the root stays
  WindowDesktop window;             // set when the desktop is a window of our own
  int windowWidth = 0, windowHeight = 0;
  int screenWidth = 0, screenHeight = 0;  // the root's size now (RandR changes it)
  bool inDoubt = false;                   // something the choice depends on changed
  xcb_window_t shellSeen = XCB_NONE;      // the covering shell's window the choice last saw
  std::set<xcb_window_t> staleMarks;      // __SWM_VROOT values already reported as naming no window
  xcb_window_t vrootHolder = XCB_NONE;    // the root's child that holds the virtual root
  bool composited = false;  // a compositor owns the screen: the root's own pixels do not show
  // The root's background at a point no window covered, as the screen last showed it while
  // the root showed (x11_overlay.cpp): what the overlay shows where no picture is published.
  std::optional<std::uint32_t> rootPixel;
  Overlay overlay;
  FrameSync frames;
  Pen pen;
  LastPut lastPut;
  SharedImage shared;
  Palette palette;
};

// The surface first taken on a real desktop (`choice` other than Window), or a desktop window
// of our own of the size given.
void OpenSurface(SurfaceState& surface, const Connection& x, Traits& traits, WindowList& list,
                 OwnWindows& own, SurfaceChoice choice);
void OpenWindowDesktop(SurfaceState& surface, const Connection& x, WindowList& list, int width,
                       int height);
// The desktop shell's window that covers the whole screen; nullptr if none.
const TopWindow* CoveringShell(const WindowList& list, const OwnWindows& own,
                               const SurfaceState& surface);
// Decides the surface from the desktop as it is now and makes it so.
void ChooseSurface(SurfaceState& surface, const Connection& x, Traits& traits, WindowList& list,
                   OwnWindows& own);
// Something the choice depends on changed: it is made again after the events are read.
void Doubt(SurfaceState& surface);
// A child of the root came, went, was mapped or unmapped: under a virtual root, that may be it.
void NoteRootChild(SurfaceState& surface, const Connection& x, const WindowList& list,
                   xcb_window_t event);
void ResizeScreen(SurfaceState& surface, const Connection& x, WindowList& list, int width,
                  int height);
// The user resized our desktop window: drawing reaches the new size at once.
bool ResizeWindowDesktop(SurfaceState& surface, const xcb_configure_notify_event_t& ev);
// After the window list is up to date: the surface follows what has changed, the overlay
// stays at the bottom, our icon above it. True when the layer has news.
bool FollowDesktop(SurfaceState& surface, const Connection& x, Traits& traits, WindowList& list,
                   OwnWindows& own);

// A desktop setter published a new wallpaper: an exposure of the whole desktop.
void FollowWallpaper(SurfaceState& surface, const Connection& x, const WindowList& list,
                     const OwnWindows& own);

// The overlay (x11_overlay.cpp).
void SetOverlayBackground(SurfaceState& surface, const Connection& x, const WindowList& list,
                          const OwnWindows& own);
void KeepOverlayDown(SurfaceState& surface, const Connection& x, WindowList& list,
                     const OwnWindows& own, bool now);
// Reads `rootPixel` at a point no window covers (under a compositor, what its desktop shows
// there); kept as it was when every point is covered.
void ReadRootPixel(SurfaceState& surface, const Connection& x, const WindowList& list);
void CreateOverlay(SurfaceState& surface, const Connection& x, const Traits& traits,
                   WindowList& list, OwnWindows& own);
void DropOverlay(SurfaceState& surface, const Connection& x, const WindowList& list);
// An empty input shape: clicks fall through `w` to what lies below; on `w` and each of its
// parents below `top` (a window manager's frame round the overlay and its wrappers).
void TakeNoInput(const Connection& x, xcb_window_t w);
void TakeNoInputUpTo(const Connection& x, xcb_window_t w, xcb_window_t top);
void FlattenOverlay(SurfaceState& surface, const Connection& x, const RECT& area);

// The compositor's view of the 32-bit overlay kept current (x11_frame_sync.cpp).
void StartFrameSync(FrameSync& sync, const Connection& x, xcb_window_t overlay);
void StopFrameSync(FrameSync& sync, const Connection& x);
void NoteOverlayDrawn(FrameSync& sync, const RECT& area);
void MarkFrame(FrameSync& sync, const Connection& x);
bool HandleFrameDrawn(FrameSync& sync, const Connection& x, const SurfaceState& surface,
                      const xcb_client_message_event_t& ev);

// Pixels (x11_pixels.cpp).
std::uint32_t PixelFromRgb(const PixelFormat& format, int r, int g, int b);
// A shared segment of width × height pixels asked for, where the server has MIT-SHM; its
// answer is read at the first put, by when a later reply has most often brought it.
void OpenSharedImage(SurfaceState& surface, const Connection& x, int width, int height);
// The shared segment detached and unmapped (the server frees it once it has done its puts).
void DropSharedImage(SurfaceState& surface, const Connection& x);
// The pixel that shows 0xRRGGBB on the screen's visual: through the masks, else allocated.
std::uint32_t ScreenPixel(Palette& palette, const Connection& x, std::uint32_t rgb);

}  // namespace win::x11
