// The desktop on the compositor's outputs: one bottom-layer surface per output (just above the
// wallpaper), anchored to every edge and spanning under panels, shown from the desktop picture
// (wayland_pixels.h) through its buffers (wayland_layer_surface.h). The outputs' bounding box
// in the compositor's layout is the desktop; each surface shows its output's part of it.
#pragma once

#include "win/geometry/region.h"
#include "win/types.h"
#include "win/wayland/wayland_display.h"
#include "win/wayland/wayland_layer_surface.h"
#include "win/wayland/wayland_pixels.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace win::wayland {

// What an output leaves for windows once its panels have kept their strips, as far as
// layer-shell tells it: the size a compositor gives a layer surface that is anchored to every
// edge and keeps out of the panels' zones (never shown: it gets no buffer). Where it lies the
// protocol does not say.
class UsableArea {
 public:
  UsableArea(Display& display, wl_output* output);
  ~UsableArea();
  UsableArea(const UsableArea&) = delete;
  UsableArea& operator=(const UsableArea&) = delete;
  // 0 until the compositor has told it.
  int Width() const { return width_; }
  int Height() const { return height_; }
  void Configure(std::uint32_t serial, int width, int height);
  // The size changed (a panel came or went).
  std::function<void()> changed;

 private:
  wl_surface* surface_ = nullptr;
  zwlr_layer_surface_v1* layer_ = nullptr;
  int width_ = 0, height_ = 0;
};

class Outputs {
 public:
  Outputs(Display& display, Pixels& pixels) : display_(display), pixels_(pixels) {}

  // A surface on every output the compositor has told of, in place of the earlier ones, each
  // listening with the input `input` makes for its rectangle on the desktop; `keyboard` is its
  // keyboard interactivity.
  void Build(std::uint32_t keyboard, const std::function<SurfaceInput(RECT at)>& input);
  // Until every surface is configured by the compositor (a few round trips at most).
  void AwaitConfigured();
  void Clear() { surfaces_.clear(); }

  // The outputs' bounding box in the compositor's layout, as last built.
  const RECT& Layout() const { return layout_; }
  // The desktop surface holding the desktop point `at`, else the first, and its rectangle on
  // the desktop; null with no output.
  LayerSurface* At(POINT at, RECT& rect);
  LayerSurface* First() { return surfaces_.empty() ? nullptr : surfaces_.front().surface.get(); }
  // Each output's rectangle on the desktop, as last built, and the size of what its panels
  // leave (0 by 0 where the compositor has not told).
  struct Area {
    RECT rect;
    int usableWidth, usableHeight;
  };
  std::vector<Area> Areas() const {
    std::vector<Area> areas;
    for (const Surface& s : surfaces_)
      areas.push_back({s.rect, s.usable ? s.usable->Width() : 0, s.usable ? s.usable->Height() : 0});
    return areas;
  }
  // An output's usable size changed.
  std::function<void()> usableChanged;

  // Where each surface takes the pointer: everywhere when `whole`, else on what `covers`
  // gives for it (desktop coordinates). Only what changed is sent.
  void SetInput(bool whole, const std::function<Region(const LayerSurface*)>& covers);
  // Damages and presents each surface's part of `damage` (desktop coordinates).
  void Present(const Region& damage);
  // Whether a frame sent is not shown yet on some output.
  bool Behind() const;
  std::int64_t DamagedPixels() const;

 private:
  struct Surface {
    RECT rect{};  // desktop coordinates
    std::unique_ptr<LayerSurface> surface;
    std::unique_ptr<UsableArea> usable;
    // Where it takes the pointer, as last set: everywhere, or `input` (surface-local).
    bool inputSet = false;
    bool wholeInput = false;
    Region input;
  };
  bool AllConfigured() const;

  Display& display_;
  Pixels& pixels_;
  RECT layout_{};
  std::vector<Surface> surfaces_;
};

}  // namespace win::wayland
