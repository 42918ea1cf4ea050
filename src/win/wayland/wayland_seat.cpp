// The pointer and the keyboard handed on to the icons.
#include "win/wayland/wayland_seat.h"

#include "win/wayland/layer_shell_protocol.h"

namespace win::wayland {

SurfaceInput Seat::InputFor(RECT at) {
  SurfaceInput in;
  in.enter = [this, at](int x, int y) { PointerAt(POINT{at.left + x, at.top + y}); };
  in.motion = in.enter;
  in.leave = [this] { cursor_ = kNotOnDesktop; };
  in.leftButton = [this](std::uint32_t time, bool pressed) { Button(time, pressed); };
  in.keyboard = [this](bool on) { KeyboardMoved(on); };
  in.key = [this](xkb_keysym_t symbol) {
    if (keyed_) keyed_->Key(symbol);
  };
  return in;
}

std::uint32_t Seat::KeyboardOnClick() const {
  return display_.KeyboardOnDemand() ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_ON_DEMAND
                                     : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE;
}

// The background takes the pointer only while something reads it: the cursor (the block
// game), an icon's Move that follows it anywhere, or an icon with the keyboard, which a
// click elsewhere on the desktop takes away. Else it takes the pointer on the icons' covers
// alone, for the icons.
void Seat::UpdateInputRegions() {
  const bool wanted = pointerWanted_ || capturing_ || keyed_;
  outputs_.SetInput(wanted, [this](const LayerSurface* surface) {
    Region covers;
    for (auto& [hwnd, icon] : icons_)
      if (icon->On() == surface) covers.Union(icon->Cover());
    return covers;
  });
}

bool Seat::UserAtAnIcon() const {
  if (capturing_ || pressedIcon_ || keyed_ || IconAt(cursor_)) return true;
  for (auto& [hwnd, icon] : icons_)
    if (icon->MenuUp()) return true;
  return false;
}

Icon* Seat::IconAt(POINT at) const {
  for (auto& [hwnd, icon] : icons_)
    if (icon->Cover().Contains(at.x, at.y)) return icon.get();
  return nullptr;
}

// A Move takes every click; else a press on an icon is the icon's with its release; a
// press elsewhere is a click off the icons. A click of ours beside an icon's menu (the
// compositor dismisses it only for others') takes the menu down and is nothing more.
void Seat::Button(std::uint32_t time, bool pressed) {
  if (capturing_) {
    if (pressed) capturing_->Input().ButtonDown(cursor_, time);
    else capturing_->Input().ButtonUp(cursor_);
    return;
  }
  if (!pressed) {
    if (Icon* icon = pressedIcon_) pressedIcon_ = nullptr, icon->Button(cursor_, time, false);
    return;
  }
  bool menuWasUp = false;
  for (auto& [hwnd, icon] : icons_) menuWasUp = icon->CloseMenu() || menuWasUp;
  Icon* at = IconAt(cursor_);
  if (!at) ClickedOffIcons();
  if (menuWasUp) return;
  pressedIcon_ = at;
  if (at) at->Button(cursor_, time, true);
}

// A click on an icon: the keyboard, which the compositor gives the surface holding it, is
// the icon's until a click elsewhere or a window takes it.
void Seat::IconClicked(Icon* icon) {
  if (keyed_ == icon || !display_.KeyboardOnDemand()) return;
  Icon* was = keyed_;
  keyed_ = icon;
  if (was) was->Render();
  icon->Render();
  UpdateInputRegions();
}

// A click on the bare desktop: no icon has the keyboard. (The desktop keeps it, as a click
// on the desktop takes it from the windows: sway gives it back to none of them.)
void Seat::ClickedOffIcons() {
  Icon* was = keyed_;
  keyed_ = nullptr;
  if (was) was->Render();
  UpdateInputRegions();
}

// The keyboard came to a desktop surface or left it (for a window): the icon shows whether
// it has it.
void Seat::KeyboardMoved(bool on) {
  if (!on) keyed_ = nullptr;
  for (auto& [hwnd, icon] : icons_) icon->Render();
  UpdateInputRegions();
}

void Seat::PointerAt(POINT at) {
  cursor_ = at;
  if (capturing_) capturing_->Input().Motion(at);
  else if (pressedIcon_) pressedIcon_->Motion(at);
  else if (Icon* icon = IconAt(at)) icon->Motion(at);
}

POINT Seat::CursorPos() {
  if (!pointerWanted_) {
    pointerWanted_ = true;
    UpdateInputRegions();
    display_.RoundTrip();  // the enter that tells where it is
  }
  return cursor_;
}

void Seat::Capture(Icon* icon, bool capture) {
  capturing_ = capture ? icon : nullptr;
  UpdateInputRegions();
}

void Seat::Release(const Icon* icon) {
  if (capturing_ == icon) Capture(nullptr, false);
  if (keyed_ == icon) keyed_ = nullptr;
  if (pressedIcon_ == icon) pressedIcon_ = nullptr;
}

void Seat::ShowIcon(HWND hwnd) {
  auto it = icons_.find(hwnd);
  if (it == icons_.end()) {
    auto icon = std::make_unique<Icon>(
        display_, hwnd, [this](POINT at, RECT& rect) { return outputs_.At(at, rect); },
        [this] { return CursorPos(); },
        [this](Icon* icon, bool capture) { Capture(icon, capture); });
    icon->restoreMinimised = restoreMinimised_;
    icon->clicked = [this](Icon* icon) { IconClicked(icon); };
    icon->coverChanged = [this] { UpdateInputRegions(); };
    icon->keyed = [this](const Icon* icon) { return keyed_ == icon; };
    it = icons_.emplace(hwnd, std::move(icon)).first;
  }
  it->second->Update();
}

void Seat::HideIcon(HWND hwnd) {
  if (auto it = icons_.find(hwnd); it != icons_.end()) {
    Release(it->second.get());
    it->second->Hide();
  }
}

void Seat::ForgetIcon(HWND hwnd) {
  if (auto it = icons_.find(hwnd); it != icons_.end()) {
    Release(it->second.get());
    icons_.erase(it);
    UpdateInputRegions();
  }
}

void Seat::HideAll() {
  for (auto& [hwnd, icon] : icons_) icon->Hide();
}

}  // namespace win::wayland
