// The desktop's surfaces, one per output, and what each shows and takes of the pointer.
#include "win/wayland/wayland_outputs.h"

#include "win/wayland/layer_shell_protocol.h"

namespace win::wayland {

// Puts one surface on each usable output and fills them all from the shared pixels_. The surfaces
// are still without a size on return: each gets one at its first configure, which AwaitConfigured
// waits for. Pointers handed out earlier by At or First die here.
void Outputs::Build(std::uint32_t keyboard, const std::function<SurfaceInput(RECT at)>& input) {
  surfaces_.clear();
  layout_ = display_.Layout();
  pixels_.Resize(layout_.right - layout_.left, layout_.bottom - layout_.top);
  for (auto& o : display_.Outputs()) {
    if (!o->known || IsRectEmpty(&o->rect)) continue;
    Surface s;
    s.rect = o->rect;
    // From the compositor's layout to the desktop, whose origin is the layout's top-left corner:
    // with layout_.left at -1920, an output at 0 to 2560 lies at 1920 to 4480.
    OffsetRect(&s.rect, -layout_.left, -layout_.top);
    LayerRole role;
    // The bottom layer, not the background: a compositor may stack a later surface of
    // one layer under the earlier ones (sway does), and the wallpaper's client is earlier.
    role.layer = ZWLR_LAYER_SHELL_V1_LAYER_BOTTOM;
    role.anchor = ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                  ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT;
    role.exclusiveZone = -1;
    role.keyboard = keyboard;
    role.output = o->output;
    role.name = "fennimaw-desktop";
    // Captured by value, as the fill runs long after `s` has been moved into the vector.
    RECT at = s.rect;
    s.surface = std::make_unique<LayerSurface>(
        display_, role, [this, at](std::uint32_t* px, int stride, const RECT& r, bool zeroed) {
          pixels_.CopyOut(px, stride, r, at.left, at.top, zeroed);
        });
    s.surface->SetOutputScale(o->scale);
    s.usable = std::make_unique<UsableArea>(display_, o->output);
    s.usable->changed = [this] {
      if (usableChanged) usableChanged();
    };
    display_.Listen(s.surface->Surface(), input(at));
    surfaces_.push_back(std::move(s));
  }
}

bool Outputs::AllConfigured() const {
  for (auto& s : surfaces_)
    if (!s.surface->Configured()) return false;
  return true;
}

namespace {

const zwlr_layer_surface_v1_listener kUsable = {
    [](void* d, zwlr_layer_surface_v1*, std::uint32_t serial, std::uint32_t w, std::uint32_t h) {
      static_cast<UsableArea*>(d)->Configure(serial, int(w), int(h));
    },
    [](void*, zwlr_layer_surface_v1*) {}};

}  // namespace

UsableArea::UsableArea(Display& display, wl_output* output) {
  surface_ = wl_compositor_create_surface(display.Compositor());
  layer_ = zwlr_layer_shell_v1_get_layer_surface(display.LayerShell(), surface_, output,
                                                 ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND, "fennimaw-work-area");
  zwlr_layer_surface_v1_add_listener(layer_, &kUsable, this);
  zwlr_layer_surface_v1_set_anchor(layer_, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                               ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
  // Zero leaves the size to the compositor, which the protocol allows only along an axis anchored
  // at both edges.
  zwlr_layer_surface_v1_set_size(layer_, 0, 0);
  zwlr_layer_surface_v1_set_exclusive_zone(layer_, 0);  // kept out of the panels' zones
  // This commit without a buffer asks for the first configure.
  wl_surface_commit(surface_);
}

UsableArea::~UsableArea() {
  zwlr_layer_surface_v1_destroy(layer_);
  wl_surface_destroy(surface_);
}

// The first size is stored silently; later ones that differ call `changed`. So 1920 by 1080 tells
// nobody, and 1920 by 1040 after it does. The call comes last, when the new size can already be
// read.
void UsableArea::Configure(std::uint32_t serial, int width, int height) {
  zwlr_layer_surface_v1_ack_configure(layer_, serial);
  const bool told = width_ != 0;
  if (width == width_ && height == height_) return;
  width_ = width, height_ = height;
  if (told && changed) changed();
}

// Gives up after 50 round trips or a failed one, so a surface may still be without a size
// afterwards.
void Outputs::AwaitConfigured() {
  for (int i = 0; i < 50 && !AllConfigured(); ++i)
    if (!display_.RoundTrip()) break;
}

// The right and bottom edges are outside a rectangle: with outputs at 0 to 1920 and 1920 to 4480,
// x = 1920 is on the second. `rect` is left alone when null is returned.
LayerSurface* Outputs::At(POINT at, RECT& rect) {
  Surface* found = surfaces_.empty() ? nullptr : &surfaces_.front();
  for (auto& s : surfaces_)
    if (PtInRect(&s.rect, at)) {
      found = &s;
      break;
    }
  if (!found) return nullptr;
  rect = found->rect;
  return found->surface.get();
}

void Outputs::SetInput(bool whole, const std::function<Region(const LayerSurface*)>& covers) {
  for (auto& s : surfaces_) {
    Region mine;
    if (!whole) {
      mine = covers(s.surface.get());
      mine.Translate(-s.rect.left, -s.rect.top);
    }
    // Without inputSet, a first empty region would equal the default and never be sent, leaving
    // the surface to take the pointer everywhere.
    if (s.inputSet && s.wholeInput == whole && s.input.Equals(mine)) continue;
    s.inputSet = true;
    s.wholeInput = whole;
    s.input = mine;
    s.surface->SetInputRegion(whole ? nullptr : &s.input);
  }
}

void Outputs::Present(const Region& damage) {
  for (auto& s : surfaces_) {
    Region part = damage;
    part.Intersect(Region(s.rect));
    part.Translate(-s.rect.left, -s.rect.top);
    s.surface->Damage(part);
    // Called even where `part` is empty, so damage held back earlier gets another chance to go
    // out.
    s.surface->Present();
  }
}

bool Outputs::Behind() const {
  for (auto& s : surfaces_)
    if (s.surface->Behind()) return true;
  return false;
}

// Counts start again at 0 with the surfaces a Build makes, so the sum can fall.
std::int64_t Outputs::DamagedPixels() const {
  std::int64_t pixels = 0;
  for (const Surface& s : surfaces_) pixels += s.surface->DamagedPixels();
  return pixels;
}

}  // namespace win::wayland
