// One layer-shell surface of ours (or a subsurface or a popup of one), drawn through wl_shm
// buffers from a picture the caller keeps: only damaged parts are copied, into a buffer the
// compositor does not hold, and a new frame goes out only once the compositor has asked for
// it (wl_surface.frame). Two buffers, and a few more while the compositor holds those.
// Invariant: a buffer is written only while the compositor has let go of it; what a buffer
// missed while it was held is copied in before it is shown again.
#pragma once

#include "win/geometry/region.h"
#include "win/wayland/wayland_display.h"
#include "win/wayland/wayland_shm.h"

#include <deque>
#include <cstdint>
#include <functional>
#include <memory>

struct zwlr_layer_surface_v1;
struct xdg_surface;
struct xdg_popup;

namespace win::wayland {

struct LayerRole {
  std::uint32_t layer = 0;   // ZWLR_LAYER_SHELL_V1_LAYER_*
  std::uint32_t anchor = 0;  // ZWLR_LAYER_SURFACE_V1_ANCHOR_*
  int width = 0, height = 0;  // 0 along an axis anchored at both ends: the compositor's size
  int marginTop = 0, marginLeft = 0;
  int exclusiveZone = -1;     // -1: under panels too, never moved by them
  std::uint32_t keyboard = 0;  // ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_*
  wl_output* output = nullptr;
  const char* name = "fennimaw";
};

// A popup of a layer surface (xdg_popup), placed by the compositor against `anchor` (the
// parent's surface-local pixels): above it, else below, slid to stay on the output.
struct PopupRole {
  RECT anchor{};
  int width = 0, height = 0;
  std::uint32_t grabSerial = 0;  // the press that opened it: the popup takes the seat's input
};

class LayerSurface {
 public:
  // Fills the surface-local rectangle `r` of a buffer whose row `y` starts at px + y * stride.
  // `zeroed`: the buffer has held 0 (transparent) throughout `r` since it was made, so
  // transparent pixels need no writing.
  using Fill = std::function<void(std::uint32_t* px, int stride, const RECT& r, bool zeroed)>;

  LayerSurface(Display& display, const LayerRole& role, Fill fill);
  // A surface of ours above `parent` at `x`, `y` of it, sized by us (a wl_subsurface, drawn
  // on its own, desynchronised): the icon over the desktop it lies on. With `scale` its
  // buffers hold `scale` pixels a side for each of the layout's, and its pixels (what Damage
  // and Fill speak of) are the buffers'.
  LayerSurface(Display& display, LayerSurface& parent, int x, int y, int width, int height, Fill fill,
               int scale = 1);
  LayerSurface(Display& display, LayerSurface& parent, const PopupRole& role, Fill fill);
  ~LayerSurface();
  LayerSurface(const LayerSurface&) = delete;
  LayerSurface& operator=(const LayerSurface&) = delete;

  wl_surface* Surface() const { return surface_; }
  bool Configured() const { return width_ > 0 && height_ > 0; }
  // In the buffers' pixels.
  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Closed() const { return closed_; }

  // Surface-local pixels that changed in the picture.
  void Damage(const Region& area);
  // Buffers a surface may have at once: the compositor holding them all after that is waited
  // out.
  static constexpr std::size_t kMaxBuffers = 4;

  // Sends what changed, when a frame is due and a buffer is free (or one more can be made);
  // else keeps it for later.
  void Present();
  // Pixels sent as damage since the surface was made: what the compositor was asked to
  // compose again.
  std::int64_t DamagedPixels() const { return damagedPixels_; }
  // Whether a frame sent is not yet shown, or damage is waiting.
  bool Behind() const { return framePending_ || !pending_.Empty(); }

  // The scale of the output a desktop surface is on (its own buffers stay at 1: a pattern's
  // pixels are the layout's, doubled by the compositor on a scale-2 output).
  void SetOutputScale(int scale) { outputScale_ = scale; }
  int OutputScale() const { return outputScale_; }

  // Where the pointer is taken: null for the whole surface, an empty region for nowhere.
  void SetInputRegion(const Region* area);
  void Place(int marginTop, int marginLeft, int width, int height);
  // A subsurface's new place and size on its parent, in the layout's pixels.
  void PlaceOnParent(int x, int y, int width, int height);

  // The compositor gave the surface a new size (the first configure too).
  std::function<void()> onResized;
  // The compositor closed it (a popup dismissed).
  std::function<void()> onClosed;

  void Configure(std::uint32_t serial, std::uint32_t width, std::uint32_t height);
  void FrameDone();
  void Close();
  // A popup's size to come with its next configure.
  void PopupSize(int width, int height) { popupWidth_ = width, popupHeight_ = height; }

 private:
  void Resize(int width, int height);

  struct Slot {
    std::unique_ptr<ShmBuffer> buffer;
    Region stale;  // changed in the picture since this buffer was last written
    Region zeroed;  // never written since the buffer was made: its memory reads as 0
  };

  // A buffer to write the next frame in: a free one, else a new one while there may be more.
  Slot* FreeSlot();
  // Within `area`, where `next`, about to be shown, differs from `shown`, on screen.
  Region Changed(const Slot& next, const Slot& shown, const Region& area) const;

  Display& display_;
  Fill fill_;
  wl_surface* surface_ = nullptr;
  zwlr_layer_surface_v1* layer_ = nullptr;
  wl_subsurface* subsurface_ = nullptr;
  xdg_surface* xdg_ = nullptr;
  xdg_popup* popup_ = nullptr;
  int popupWidth_ = 0, popupHeight_ = 0;
  LayerSurface* parent_ = nullptr;
  wl_callback* frame_ = nullptr;
  // Past two only while the compositor holds every buffer (KWin keeps the one it last composed
  // while a newer one's damage lies all under a window); never past kMaxBuffers. A deque:
  // shown_ points into it.
  std::deque<Slot> slots_;
  const Slot* shown_ = nullptr;  // the buffer of the last frame sent
  Region pending_;  // changed since the last frame went out
  int width_ = 0, height_ = 0;
  int scale_ = 1;        // the buffers' scale
  int outputScale_ = 1;
  std::int64_t damagedPixels_ = 0;
  bool framePending_ = false;
  bool closed_ = false;
};

}  // namespace win::wayland
