// The seat on the Wayland desktop: the pointer and the keyboard as they reach the program's
// icons. The desktop surfaces take the pointer on the icons' covers (everywhere while a pattern
// reads the cursor, a Move follows it, or an icon has the keyboard) and hand it on here: to the
// icon a Move is under way for, else to the icon a press went to, else to the icon under it.
#pragma once

#include "win/drawing/objects.h"
#include "win/types.h"
#include "win/wayland/wayland_display.h"
#include "win/wayland/wayland_icon.h"
#include "win/wayland/wayland_outputs.h"

#include <functional>
#include <map>
#include <memory>

namespace win::wayland {

// Off the desktop: where the cursor is said to be while it is over a window or no output.
inline constexpr POINT kNotOnDesktop{-1, -1};

class Seat {
 public:
  // `restoreMinimised` brings back dialogs a window manager minimised (the icon's open).
  Seat(Display& display, Outputs& outputs, std::function<bool()> restoreMinimised)
      : display_(display), outputs_(outputs), restoreMinimised_(std::move(restoreMinimised)) {}

  // What a desktop surface at `at` (its rectangle on the desktop) hears, handed on here.
  SurfaceInput InputFor(RECT at);
  // A click on a desktop surface gives it the keyboard (layer-shell's on_demand), so that a
  // click on the icon it holds lets Enter reach the icon; compositors without it give none.
  std::uint32_t KeyboardOnClick() const;

  // The icons' lifecycle, as the Qt desktop asks for it.
  void ShowIcon(HWND hwnd);
  void HideIcon(HWND hwnd);
  void ForgetIcon(HWND hwnd);
  void DropIcons() { icons_.clear(); }
  // The desktop is built again: each icon lies on a desktop surface, so each hides first and
  // comes back through its window's change.
  void HideAll();
  template <class F>
  void ForEachIcon(F f) {
    for (auto& [hwnd, icon] : icons_) f(hwnd);
  }

  // The cursor where the desktop has it: the first read makes the desktop take the pointer
  // everywhere, and waits for the compositor to tell where it is.
  POINT CursorPos();
  // The pointer on an icon, a button held on one, an icon's menu up or the keyboard at one.
  bool UserAtAnIcon() const;
  // Where each desktop surface takes the pointer now.
  void UpdateInputRegions();

 private:
  Icon* IconAt(POINT at) const;
  void PointerAt(POINT at);
  void Button(std::uint32_t time, bool pressed);
  void IconClicked(Icon* icon);
  void ClickedOffIcons();
  void KeyboardMoved(bool on);
  void Capture(Icon* icon, bool capture);
  // `icon` is hidden or gone: it holds nothing of the seat any longer.
  void Release(const Icon* icon);

  Display& display_;
  Outputs& outputs_;
  std::function<bool()> restoreMinimised_;
  std::map<HWND, std::unique_ptr<Icon>, HandleLess> icons_;
  Icon* capturing_ = nullptr;    // the icon a Move is under way for
  Icon* keyed_ = nullptr;        // the icon last clicked, whose keys the desktop hands on
  Icon* pressedIcon_ = nullptr;  // the icon a press went to, until its release
  POINT cursor_ = kNotOnDesktop;
  bool pointerWanted_ = false;   // a pattern reads the cursor
};

}  // namespace win::wayland
