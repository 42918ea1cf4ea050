// The program's icon on the Wayland desktop: a small surface over the icon's cell and title
// box (win/icon_layout.h places it), a subsurface of the desktop surface it lies on, so it is
// always just above the desktop and below every window; drawn from the shared icon picture,
// and handing what the user does to the shared icon model (win/icon_input.h). The pointer on
// its cover is taken by the desktop surface under it, which hands it on: a compositor gives
// the keyboard to the layer surface clicked, never to a subsurface of it.
#pragma once

#include "win/icon/icon_input.h"
#include "win/wayland/wayland_display.h"
#include "win/wayland/wayland_layer_surface.h"
#include "win/wayland/wayland_menu.h"
#include "win/qt/own_wait.h"

#include <QImage>
#include <QTimer>

#include <functional>
#include <memory>

namespace win::wayland {

class Icon final : public IconHost {
 public:
  // `pointer` tells where the pointer is on the desktop; `capture` asks the desktop to hand
  // every motion and click to this icon while a Move is under way.
  // The desktop surface holding a desktop point, and that surface's rectangle on the desktop.
  using DesktopAt = std::function<LayerSurface*(POINT at, RECT& rect)>;
  Icon(Display& display, HWND hwnd, DesktopAt desktopAt, std::function<POINT()> pointer,
       std::function<void(Icon*, bool)> capture);
  ~Icon() override;

  // Follows the window: its place, picture and title.
  void Update();
  void Hide();
  bool Shown() const { return surface_ != nullptr; }
  IconInput& Input() { return input_; }
  // The desktop surface it lies on (null while hidden), and where on the desktop it takes the
  // pointer (empty while hidden).
  LayerSurface* On() const { return surface_ ? on_ : nullptr; }
  Region Cover() const;
  // The pointer over its cover (or held there by a press), in desktop coordinates.
  void Motion(POINT at) { input_.Motion(at); }
  void Button(POINT at, std::uint32_t time, bool pressed);
  // Its cover changed (it moved, or came, or went).
  std::function<void()> coverChanged;

  // IconHost
  void ShowMenu() override;
  void CapturePointer(bool capture) override { capture_(this, capture); }
  POINT Pointer() override { return pointer_(); }
  void WakeAt(std::uint64_t time) override;
  bool RestoreMinimised() override { return restoreMinimised && restoreMinimised(); }
  std::function<bool()> restoreMinimised;
  // A press on the icon: the keyboard's place is the icon's.
  std::function<void(Icon*)> clicked;
  // Whether the keys of the surface it lies on are the icon's (it was clicked last).
  std::function<bool(const Icon*)> keyed;

  // Takes down its menu, if it is up: true when it was.
  bool CloseMenu();
  bool MenuUp() const { return menu_ != nullptr; }
  // A key pressed while the keyboard is on the desktop surface the icon lies on.
  void Key(xkb_keysym_t symbol);
  // Whether Enter reaches the icon: it was clicked, and the compositor gave the keyboard.
  bool Focused() const;
  // Draws what changed (the focus shows in its title).
  void Render();

 private:
  void Fill(std::uint32_t* px, int stride, const RECT& r) const;

  Display& display_;
  HWND hwnd_;
  DesktopAt desktopAt_;
  std::function<POINT()> pointer_;
  std::function<void(Icon*, bool)> capture_;
  IconInput input_;
  std::unique_ptr<LayerSurface> surface_;
  LayerSurface* on_ = nullptr;  // the desktop surface it lies on
  RECT frame_{};        // desktop coordinates
  RECT onRect_{};       // that surface's, desktop coordinates
  QImage picture_;      // the frame's pixels, at the buffers' scale
  int scale_ = 1;
  Region cover_;        // frame-local
  qt::LoopTimer clickTimer_;
  std::unique_ptr<Menu> menu_;  // the icon's menu while it is up
};

}  // namespace win::wayland
