// A popup menu at a place on a layer surface of ours (the icon's menu at the icon): drawn as
// Qt draws its menus, off-screen, into the popup's buffers; the pointer highlights and
// chooses, the keyboard moves (Up, Down), chooses (Enter, an item's underlined letter) and
// dismisses (Escape), and the compositor dismisses it on a click elsewhere.
#pragma once

#include "win/geometry/rect.h"
#include "win/wayland/wayland_display.h"
#include "win/wayland/wayland_layer_surface.h"

#include <QImage>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;

namespace win::wayland {

class Menu {
 public:
  struct Item {
    const char* text;  // with an '&' before its letter; null for a separator
    int id;
  };
  // Shows it at once against `anchor` (surface-local pixels of `parent`). `done` hears the
  // chosen item's id, or -1 when it was dismissed; it may end the menu.
  Menu(Display& display, LayerSurface& parent, const RECT& anchor, const std::vector<Item>& items,
       std::function<void(int id)> done);
  ~Menu();
  Menu(const Menu&) = delete;
  Menu& operator=(const Menu&) = delete;

  void Key(xkb_keysym_t symbol);
  // Dismissed by the program (a click elsewhere of ours, which the compositor lets pass).
  void Dismiss() { Finish(-1); }

 private:
  void Hover(int x, int y);
  void Highlight(QAction* action);
  void Step(int by);
  void Render();
  void Finish(int id);

  std::unique_ptr<QMenu> menu_;
  std::vector<std::pair<QAction*, int>> items_;  // the actions and their ids, separators left out
  std::function<void(int)> done_;
  QImage picture_;
  std::unique_ptr<LayerSurface> surface_;
  bool pressed_ = false;  // a press on it, whose release chooses
};

}  // namespace win::wayland
