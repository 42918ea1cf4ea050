// The program's icon on the Wayland desktop: a small surface over the icon's cell and title
// box (win/icon_layout.h places it), a subsurface of the desktop surface it lies on, so it is
// always just above the desktop and below every window; drawn from the shared icon picture, taking the pointer on exactly its cover, and handing what the user does to
// the shared icon model (win/icon_input.h).
#pragma once

#include "win/icon_input.h"
#include "win/wayland/wayland_display.h"
#include "win/wayland/wayland_layer_surface.h"

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <QTimer>

#include <functional>
#include <memory>

class QWidget;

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
  // Where the pointer is while it is on the icon, in desktop coordinates.
  bool PointerOn(POINT& at) const;

  // IconHost
  void ShowMenu() override;
  void CapturePointer(bool capture) override { capture_(this, capture); }
  POINT Pointer() override { return pointer_(); }
  void WakeAt(std::uint64_t time) override;
  bool RestoreMinimised() override { return restoreMinimised && restoreMinimised(); }
  std::function<bool()> restoreMinimised;

 private:
  void Render();
  void Fill(std::uint32_t* px, int stride, const RECT& r) const;
  POINT Global(int x, int y) const { return POINT{frame_.left + x, frame_.top + y}; }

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
  QImage picture_;      // the frame's pixels
  Region cover_;        // frame-local
  bool focused_ = false;
  POINT last_{};        // the pointer's last place on the icon
  QTimer clickTimer_;
  QPointer<QWidget> menu_;  // the icon's menu while it is up
};

}  // namespace win::wayland
