// The X side of the real desktop: one xcb connection, the drawing surface (the root, its
// virtual root, or an overlay of our own), the live list of the other programs' top-level
// windows mirrored into the layer's stack, and the server's services (pointer, bell, screen
// saver, the one-instance selection). No Qt header is included here or in its .cpp files.
// The surface follows the desktop while the program runs: a compositor starting or stopping,
// a desktop shell's window coming or going, a virtual root appearing or going, the screen's
// size (RandR).
// Invariant: after ProcessEvents returns, the layer's foreign windows are exactly the mapped
// InputOutput children of the root (or virtual root) that are neither ours nor the desktop
// shell's, with their X geometry (a frame's as its manager draws it) and in X's stacking order.
#pragma once

#include "win/drawing/image.h"
#include "win/geometry/raster.h"
#include "win/geometry/region.h"
#include "win/types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace win::x11 {

// What our X connection has cost so far: the replies read, and among them the waits that
// blocked because the reply had not come in yet (the round trips a caller sat through).
struct ConnectionCounts {
  std::uint64_t replies = 0;
  std::uint64_t blockingWaits = 0;
  std::uint64_t pointerLate = 0;  // cursor places answered from the query before
};

// How ProcessEvents reads: only what an earlier read took off the socket (no system call when
// nothing is there); one read of the socket, then what it brought; or the socket until empty.
enum class XRead { Queued, Once, Drain };

// Window: a desktop of our own in an ordinary top-level window (--window).
enum class SurfaceChoice { Automatic, Root, Overlay, Window };

// A monitor's rectangle on the screen and the part of it no dock keeps; the primary one.
struct MonitorArea {
  RECT area;
  RECT work;
  bool primary = false;
  friend bool operator==(const MonitorArea&, const MonitorArea&) = default;
};

struct DesktopState;

class Desktop {
 public:
  // Connects to $DISPLAY and takes the surface; nullptr with a one-line reason when there is
  // no reachable display.
  static std::unique_ptr<Desktop> Open(SurfaceChoice choice, std::string& why);
  // The same with the size of the window that SurfaceChoice::Window makes.
  static std::unique_ptr<Desktop> Open(SurfaceChoice choice, std::string& why, int windowWidth,
                                       int windowHeight);
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  int Fd() const;
  // The server went away (or the connection failed for good).
  bool Broken() const;
  RECT ScreenRect() const;
  // The root's _NET_WORKAREA for the current desktop where a window manager publishes it
  // (followed as it changes: the layer's icons are arranged again), else the screen less
  // the docks' struts.
  RECT WorkArea() const;
  // RandR's monitors, left to right (the screen when there are none), each with its work
  // area: the monitor within _NET_WORKAREA, less the docks' struts that lie on it.
  std::vector<MonitorArea> Monitors() const;
  // The same into `out`, whose memory is reused (read with the events, every Step).
  void MonitorsInto(std::vector<MonitorArea>& out) const;
  bool UsesOverlay() const;
  // The desktop is a window of our own: ScreenRect is its current size, the pointer is read
  // relative to it, and only our own windows lie on it.
  bool UsesWindow() const;
  // Images are put from memory shared with the server (known from the first put on).
  bool PutsShared() const;
  // The drawable every pattern draws on.
  std::uint32_t Surface() const;
  int ScreenNumber() const;

  void FillSpans(const std::vector<raster::Span>& spans, COLORREF color);
  void PutImage(const Region& clip, int x, int y, const Image& image, int sx, int sy, int width,
                int height);
  void CopyArea(const Region& dst, int dx, int dy);
  void RepaintBackground(const Region& area);
  void ReadArea(const RECT& area, Image& out);
  // The screen's visual is not TrueColor (an 8-bit PseudoColor screen): its colours are
  // allocated in a colormap, and Qt's backing stores cannot paint on it.
  bool ColoursThroughColormap() const;
  // Puts `picture` (0xAARRGGBB) on one of our windows at its origin, in the screen's colours:
  // its opaque pixels, the rest left as they are. For a window Qt cannot paint on this visual.
  void PaintOwnWindow(std::uint32_t id, const Image& picture);
  void Flush();

  void Bell();
  POINT Pointer();
  // The cursor's place. The query of the coming Step goes out with the drawing of the Step
  // before, just before the loop sleeps, and is answered while it sleeps; the Step takes the
  // answer without waiting. When it is not in yet, the place the query before found (at most a
  // fraction of a second old) stands in. Every Step asks, as no event tells of every move: a
  // warp by another program (XWarpPointer) sends no raw motion, and motion events stop at the
  // first window that listens.
  void PrefetchPointer();
  // A query of the cursor's place is out, its answer not yet read.
  bool PointerAhead() const;
  // A round trip to the server: a broken connection shows itself.
  void RoundTrip();
  bool ScreenSaverTimeoutSet();
  void SuspendScreenSaver(bool suspend);
  // Takes the one-instance selection of this screen unless another process holds it; true
  // when we hold it now. Decided under a server grab, so two starts never both win.
  bool ClaimInstance();

  // Windows of this process (Qt's, on its own connection): never foreign. A window manager's
  // frame around one of them becomes ours as well.
  void AddOwnWindow(std::uint32_t id, HWND hwnd);
  void RemoveOwnWindow(std::uint32_t id);
  // Puts one of our windows just above the surface (on the root: at the bottom).
  void PlaceAboveSurface(std::uint32_t id);
  // One of our windows, lying at `frame` on the screen, shows what the surface's background
  // shows there wherever it leaves its own pixels unpainted; again after it moves, and after
  // the background changes. Until RemoveOwnWindow.
  void ShowSurfaceBackground(std::uint32_t id, const RECT& frame);
  // What another client may do to one of our windows: destroy it, unmap it, move it. Each is
  // reported after the events of a ProcessEvents have been read, until RemoveOwnWindow.
  enum class OwnWindowChange { Destroyed, Unmapped, Moved };
  using OwnWindowListener = std::function<void(std::uint32_t id, OwnWindowChange change, const RECT& now)>;
  void WatchOwnWindow(std::uint32_t id, OwnWindowListener listener);
  // Maps one of our windows again and puts it at `place`, on this connection (Qt's idea of
  // where it is may lag behind what another client did).
  void RestoreOwnWindow(std::uint32_t id, const RECT& place);

  // Reads the events the connection has queued or can read without blocking (as `read` says),
  // up to a bound, and brings the window list up to date; true when anything but the cursor's
  // news was read. A pending termination signal ends the read at once.
  bool ProcessEvents(XRead read = XRead::Drain);
  // The root's changed properties (the work area, the wallpaper) may be read again at the
  // next ProcessEvents: the backend allows it once a Step.
  void AllowRereads();

  ConnectionCounts Counts() const;

 private:
  explicit Desktop(std::unique_ptr<DesktopState> state);
  std::unique_ptr<DesktopState> s_;
};

}  // namespace win::x11
