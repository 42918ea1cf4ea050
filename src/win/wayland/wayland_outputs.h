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
