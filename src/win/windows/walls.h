// Which of the desktop's windows are walls, and where: decided here from what a backend knows
// of each window, so that every backend draws around the same windows.
#pragma once

#include "win/types.h"

#include <optional>

namespace win {

struct Margins {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// What a backend knows of one top-level window of its desktop.
struct WindowFacts {
  enum class Kind {
    Window,        // another program's window, or a window manager's frame around one
    DesktopShell,  // a desktop shell's window: it shows the desktop, it does not hide it
    Own,           // one of the program's windows, its frame, or the surface it draws on
    Canvas,        // a compositor's output window: drawn over all, standing for no window
  };
  Kind kind = Kind::Window;
  bool shown = false;  // mapped, and drawn (an input-only window is never seen)
  RECT outer{};        // on the screen, its border included
  // What the program draws of `outer` as a shadow around the window (client-side decorations).
  Margins shadow;
  // For a window manager's frame, where the manager tells what it draws: the client's outer
  // box on the screen and the frame drawn around it. A frame window may reach beyond that,
  // as invisible borders to resize by.
  std::optional<RECT> client;
  Margins frameDrawn;
};

bool IsWall(const WindowFacts& window);
// The rectangle a wall hides: what the user sees as the window.
RECT WallOf(const WindowFacts& window);

}  // namespace win
