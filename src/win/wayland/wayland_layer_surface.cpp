// A layer-shell surface with its shared-memory buffers (two, a few more while all are held)
// and frame pacing.
#include "win/wayland/wayland_layer_surface.h"

#include "win/wayland/wayland_frame_damage.h"
#include "win/wayland/layer_shell_protocol.h"
#include "xdg-shell-client-protocol.h"

#include <algorithm>

namespace win::wayland {

namespace {

// Compositor events reach the surface through the listener tables below, whose user pointer is the
// LayerSurface itself. A configure is acknowledged and, when the size is new, leads to Resize,
// which replaces both buffers and calls Present. Damage only gathers changed areas; Present picks
// a free buffer, brings it up to date through the caller's fill and commits it with a frame
// callback, and FrameDone sends whatever gathered meanwhile. Layer surfaces and popups have no
// size, and so draw nothing, until their first configure, while a subsurface sizes itself in its
// constructor.
LayerSurface& Of(void* data) { return *static_cast<LayerSurface*>(data); }

const zwlr_layer_surface_v1_listener kLayer = {
    [](void* d, zwlr_layer_surface_v1*, std::uint32_t serial, std::uint32_t w, std::uint32_t h) {
      Of(d).Configure(serial, w, h);
    },
    [](void* d, zwlr_layer_surface_v1*) { Of(d).Close(); }};

// This event carries only a serial, so the zeros are placeholders: Configure takes a popup's size
// from what PopupSize stored.
const xdg_surface_listener kXdgSurface = {
    [](void* d, xdg_surface*, std::uint32_t serial) { Of(d).Configure(serial, 0, 0); }};

// The popup's size arrives here, ahead of the xdg_surface configure that applies it, so it is only
// stored. The position is ignored, as the compositor does the placing.
const xdg_popup_listener kPopup = {
    [](void* d, xdg_popup*, std::int32_t, std::int32_t, std::int32_t w, std::int32_t h) { Of(d).PopupSize(w, h); },
    [](void* d, xdg_popup*) { Of(d).Close(); },
    [](void*, xdg_popup*, std::uint32_t) {}};

// The first factor is widened before the multiplication, so the product and the sum are both
// 64-bit.
std::int64_t Area(const Region& region) {
  std::int64_t pixels = 0;
  for (const RECT& r : region.Rects()) pixels += std::int64_t(r.right - r.left) * (r.bottom - r.top);
  return pixels;
}

const wl_callback_listener kFrame = {
    [](void* d, wl_callback*, std::uint32_t) { Of(d).FrameDone(); }};

}  // namespace

LayerSurface::LayerSurface(Display& display, const LayerRole& role, Fill fill)
    : display_(display), fill_(std::move(fill)) {
  surface_ = wl_compositor_create_surface(display.Compositor());
  layer_ = zwlr_layer_shell_v1_get_layer_surface(display.LayerShell(), surface_, role.output,
                                                 role.layer, role.name);
  zwlr_layer_surface_v1_add_listener(layer_, &kLayer, this);
  zwlr_layer_surface_v1_set_anchor(layer_, role.anchor);
  zwlr_layer_surface_v1_set_size(layer_, std::uint32_t(role.width), std::uint32_t(role.height));
  // The protocol's order is top, right, bottom, left.
  zwlr_layer_surface_v1_set_margin(layer_, role.marginTop, 0, 0, role.marginLeft);
  zwlr_layer_surface_v1_set_exclusive_zone(layer_, role.exclusiveZone);
  zwlr_layer_surface_v1_set_keyboard_interactivity(layer_, role.keyboard);
  // This first commit must carry no buffer: it asks for the configure that brings the size, and
  // only after that may a buffer be attached.
  wl_surface_commit(surface_);
}

LayerSurface::LayerSurface(Display& display, LayerSurface& parent, int x, int y, int width, int height,
                           Fill fill, int scale)
    : display_(display), fill_(std::move(fill)), parent_(&parent), scale_(std::max(1, scale)) {
  surface_ = wl_compositor_create_surface(display.Compositor());
  subsurface_ = wl_subcompositor_get_subsurface(display.Subcompositor(), surface_, parent.Surface());
  wl_subsurface_set_desync(subsurface_);
  wl_subsurface_set_position(subsurface_, x, y);
  wl_subsurface_place_above(subsurface_, parent.Surface());
  wl_surface_set_buffer_scale(surface_, scale_);
  Resize(width * scale_, height * scale_);
  // Its place takes effect with the parent's next commit.
  wl_surface_commit(parent.Surface());
}

LayerSurface::LayerSurface(Display& display, LayerSurface& parent, const PopupRole& role, Fill fill)
    : display_(display), fill_(std::move(fill)), parent_(&parent) {
  surface_ = wl_compositor_create_surface(display.Compositor());
  // A popup needs xdg_wm_base and a parent that is itself a layer surface. Otherwise the surface
  // is born closed, with no role and no size; onClosed cannot be set yet, so only Closed() tells.
  if (!display.WmBase() || !parent.layer_) {
    closed_ = true;
    return;
  }
  xdg_ = xdg_wm_base_get_xdg_surface(display.WmBase(), surface_);
  xdg_surface_add_listener(xdg_, &kXdgSurface, this);
  xdg_positioner* place = xdg_wm_base_create_positioner(display.WmBase());
  xdg_positioner_set_size(place, role.width, role.height);
  xdg_positioner_set_anchor_rect(place, role.anchor.left, role.anchor.top, role.anchor.right - role.anchor.left,
                                 role.anchor.bottom - role.anchor.top);
  // Its bottom-left at the anchor's top-left, growing up and to the right.
  xdg_positioner_set_anchor(place, XDG_POSITIONER_ANCHOR_TOP_LEFT);
  xdg_positioner_set_gravity(place, XDG_POSITIONER_GRAVITY_TOP_RIGHT);
  xdg_positioner_set_constraint_adjustment(place, XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_FLIP_Y |
                                                      XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_X |
                                                      XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_Y);
  // The xdg parent is null because the parent is no xdg_surface; the layer surface adopts the
  // popup through get_popup below, which must happen before the popup's first commit. The grab too
  // has to be asked for before the popup is mapped.
  popup_ = xdg_surface_get_popup(xdg_, nullptr, place);
  xdg_positioner_destroy(place);
  xdg_popup_add_listener(popup_, &kPopup, this);
  zwlr_layer_surface_v1_get_popup(parent.layer_, popup_);
  if (display.Seat()) xdg_popup_grab(popup_, display.Seat(), role.grabSerial);
  popupWidth_ = role.width;
  popupHeight_ = role.height;
  wl_surface_commit(surface_);
}

LayerSurface::~LayerSurface() {
  display_.Forget(surface_);
  if (frame_) wl_callback_destroy(frame_);
  if (popup_) xdg_popup_destroy(popup_);
  if (xdg_) xdg_surface_destroy(xdg_);
  if (layer_) zwlr_layer_surface_v1_destroy(layer_);
  if (subsurface_) wl_subsurface_destroy(subsurface_);
  slots_.clear();
  if (surface_) wl_surface_destroy(surface_);
}

void LayerSurface::Close() {
  // Set before the callback, so that it finds Closed() true and Present sends nothing more.
  closed_ = true;
  // Whoever hears it may end this surface: nothing of it is touched after.
  if (auto closed = onClosed) closed();
}

void LayerSurface::Configure(std::uint32_t serial, std::uint32_t width, std::uint32_t height) {
  if (xdg_) {
    xdg_surface_ack_configure(xdg_, serial);
    width = std::uint32_t(popupWidth_), height = std::uint32_t(popupHeight_);
  } else {
    zwlr_layer_surface_v1_ack_configure(layer_, serial);
  }
  // Resizing to the same size would throw away two good buffers and redraw everything.
  if (int(width) == width_ && int(height) == height_) {
    // Every configure wants a commit of its own.
    wl_surface_commit(surface_);
    return;
  }
  Resize(int(width), int(height));
}

void LayerSurface::Resize(int width, int height) {
  width_ = width;
  height_ = height;
  // New buffers, wholly stale: the picture is copied in as each is first used.
  Region all(RECT{0, 0, width_, height_});
  slots_.clear();
  for (int i = 0; i < 2; ++i) slots_.push_back(Slot{ShmBuffer::Make(display_.Shm(), width_, height_), all, all});
  pending_ = all;
  shown_ = nullptr;
  framePending_ = false;
  if (frame_) wl_callback_destroy(frame_), frame_ = nullptr;
  if (onResized) onResized();
  Present();
}

void LayerSurface::FrameDone() {
  if (frame_) wl_callback_destroy(frame_);
  frame_ = nullptr;
  framePending_ = false;
  // With nothing waiting no callback is requested, and the pacing rests until the next Present.
  if (!pending_.Empty()) Present();
}

void LayerSurface::Damage(const Region& area) {
  Region a = area;
  // Clipped to the surface, so the fill is never handed pixels outside the buffer.
  a.Intersect(Region(RECT{0, 0, width_, height_}));
  if (a.Empty()) return;
  pending_.Union(a);
  // A buffer the compositor holds through many frames gathers their damage: past a few
  // hundred boxes, their bounding box.
  for (Slot& s : slots_) {
    // Both buffers miss this change, whichever is shown next, so each keeps its own account of it.
    s.stale.Union(a);
    if (s.stale.Rects().size() > 256) s.stale = Region(s.stale.Extents());
  }
}

void LayerSurface::Present() {
  if (!Configured() || framePending_ || pending_.Empty() || closed_) return;
  Slot* slot = FreeSlot();
  if (!slot) return;  // all held: the next release or frame brings it out
  ShmBuffer& b = *slot->buffer;
  Region fresh = slot->stale;
  fresh.Intersect(slot->zeroed);
  slot->stale.Subtract(fresh);
  for (const RECT& r : fresh.Rects()) fill_(b.Pixels(), b.Stride(), r, true);
  for (const RECT& r : slot->stale.Rects()) fill_(b.Pixels(), b.Stride(), r, false);
  slot->zeroed.Subtract(fresh);
  slot->stale = Region();
  Region damage = shown_ && shown_ != slot ? Changed(*slot, *shown_, pending_) : std::move(pending_);
  pending_ = Region();
  // Drawn back as it was: nothing to show, and the compositor composes nothing.
  if (damage.Empty()) return;
  wl_surface_attach(surface_, b.Buffer(), 0, 0);
  for (const RECT& r : damage.Rects())
    wl_surface_damage_buffer(surface_, r.left, r.top, r.right - r.left, r.bottom - r.top);
  damagedPixels_ += Area(damage);
  frame_ = wl_surface_frame(surface_);
  wl_callback_add_listener(frame_, &kFrame, this);
  framePending_ = true;
  b.Held();
  shown_ = slot;
  wl_surface_commit(surface_);
}

LayerSurface::Slot* LayerSurface::FreeSlot() {
  // The buffer not on screen where it is free: the one on screen then holds the last frame,
  // to find what this one changes.
  Slot* slot = nullptr;
  for (Slot& s : slots_)
    if (s.buffer && !s.buffer->Busy() && (!slot || slot == shown_)) slot = &s;
  if (slot || slots_.size() >= kMaxBuffers) return slot;
  // Both held. KWin holds the buffer it last composed until it composes again, which a frame
  // whose damage lies all under a window does not make it do: a Step does not wait for that.
  const Region all(RECT{0, 0, width_, height_});
  auto buffer = ShmBuffer::Make(display_.Shm(), width_, height_);
  if (!buffer) return nullptr;
  slots_.push_back(Slot{std::move(buffer), all, all});
  return &slots_.back();
}

Region LayerSurface::Changed(const Slot& next, const Slot& shown, const Region& area) const {
  // Memory never written is not read: it holds 0, and reading it would make it resident.
  const int stride = next.buffer->Stride();
  const std::uint32_t* nextPixels = next.buffer->Pixels();
  const std::uint32_t* shownPixels = shown.buffer->Pixels();
  Region changed;
  auto compare = [&](Region part, const Region* zeroIn, const Region* keepIn, const std::uint32_t* a,
                     const std::uint32_t* b) {
    if (zeroIn) part.Intersect(*zeroIn);
    if (keepIn) part.Subtract(*keepIn);
    for (const RECT& r : part.Rects()) changed.Union(ChangedBoxes(a, b, stride, r));
  };
  // Three separate parts are compared. If next is zeroed over x 0 to 10, shown over 5 to 15, and
  // the area is 0 to 20, then 15 to 20 is compared from both, 0 to 5 against shown alone and 10 to
  // 15 against next alone. Over 5 to 10 both hold 0, so nothing can differ.
  Region neither = area;
  neither.Subtract(next.zeroed);
  compare(std::move(neither), nullptr, &shown.zeroed, nextPixels, shownPixels);
  compare(area, &next.zeroed, &shown.zeroed, nullptr, shownPixels);
  compare(area, &shown.zeroed, &next.zeroed, nextPixels, nullptr);
  return changed;
}

void LayerSurface::SetInputRegion(const Region* area) {
  if (!area) {
    wl_surface_set_input_region(surface_, nullptr);
  } else {
    wl_region* region = wl_compositor_create_region(display_.Compositor());
    for (const RECT& r : area->Rects())
      wl_region_add(region, r.left, r.top, r.right - r.left, r.bottom - r.top);
    wl_surface_set_input_region(surface_, region);
    // The compositor copied the region when it was set, so it can go at once.
    wl_region_destroy(region);
  }
  // The input region is pending state and takes effect only with a commit.
  wl_surface_commit(surface_);
}

void LayerSurface::PlaceOnParent(int x, int y, int width, int height) {
  if (!subsurface_) return;
  wl_subsurface_set_position(subsurface_, x, y);
  if (width * scale_ != width_ || height * scale_ != height_) Resize(width * scale_, height * scale_);
  wl_surface_commit(parent_->Surface());
}

// For layer surfaces only. The size is a request: width_ and the buffers stay as they are until
// the compositor answers with a configure.
void LayerSurface::Place(int marginTop, int marginLeft, int width, int height) {
  zwlr_layer_surface_v1_set_margin(layer_, marginTop, 0, 0, marginLeft);
  zwlr_layer_surface_v1_set_size(layer_, std::uint32_t(width), std::uint32_t(height));
  wl_surface_commit(surface_);
}

}  // namespace win::wayland
