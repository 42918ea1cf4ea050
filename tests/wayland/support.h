// Wayland desktop-test helpers: a headless sway of the test's own, run as an unprivileged user
// (sway refuses root) with a runtime folder of its own, its screen read back through grim, and
// real foot windows placed where the test says. Everything the harness starts it ends, by pid;
// waiting is always for a condition, with a timeout.
#pragma once

#include "win/drawing/image.h"
#include "win/types.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <sys/types.h>

namespace wltest {

// Waits until `done` is true, checking every few milliseconds; false after `timeout`.
bool WaitFor(const std::function<bool()>& done,
             std::chrono::milliseconds timeout = std::chrono::seconds(20));

// The exit code and standard output of a program run to its end (-1 when it could not run or
// died of a signal). Its environment is the test's, plus `env` ("NAME=value").
struct Run {
  int code = -1;
  std::string out;
};
Run RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});

// The desktop's colour, drawn by swaybg on every output: a colour no window has.
inline constexpr std::uint32_t kDesktopPixel = 0xFF3A6EA5;
// The colour of every window's borders and title bar, in every focus state, so that a
// screenshot shows where a window's frame is whatever has the focus.
inline constexpr std::uint32_t kFramePixel = 0xFFE01B24;

// The bounding box of the pixels of colour `pixel` inside `within`; empty when there are none.
RECT BoundsOf(const win::Image& image, std::uint32_t pixel, const RECT& within);

// A keyboard in the seat for as long as this lives: wtype holding one with nothing to type.
// A keyboard that comes with its key would reach clients before they have taken it, and the
// key would be lost; with this one in, `wtype -k KEY` (Type) reaches them.
class Keyboard {
 public:
  // For the compositor whose client environment is `env` (Sway::Env).
  explicit Keyboard(const std::vector<std::string>& env);
  ~Keyboard();
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;
  // A press and a release of the key named `key` (an XKB name: Return, Escape, m); true when
  // wtype ran.
  bool Type(const std::string& key);

 private:
  std::vector<std::string> env_;
  pid_t pid_ = -1;
};

class Sway {
 public:
  // Headless sway with one output, HEADLESS-1, of the given size at 0,0, and with
  // `bottomPanel` > 0 a bar of that height along its bottom edge (swaybar, which keeps its
  // strip for itself). Running() is false when it did not come up (the reason is on stderr).
  explicit Sway(int width = 800, int height = 600, int bottomPanel = 0);
  ~Sway();
  Sway(const Sway&) = delete;
  Sway& operator=(const Sway&) = delete;

  bool Running() const { return pid_ > 0 && !socket_.empty(); }
  // sway's own process (benchmarks read its CPU time).
  pid_t Pid() const { return pid_; }
  // The display socket as an absolute path: clients run as root connect to it that way.
  const std::string& WaylandDisplay() const { return display_; }
  const std::string& SwaySock() const { return socket_; }
  // The environment of a client run as root: WAYLAND_DISPLAY, SWAYSOCK, and an
  // XDG_RUNTIME_DIR of its own (root's, mode 0700), as "NAME=value".
  std::vector<std::string> Env() const;
  // Puts Env() into this process's environment, for code under test that reads it.
  void ExportEnv() const;

  // A command through swaymsg; true when sway said it succeeded.
  bool Msg(const std::string& command);
  // A reply of swaymsg -t `type` ("get_tree", "get_outputs", ...), raw JSON; empty on failure.
  std::string Get(const std::string& type);

  // What the compositor shows, through grim: the whole layout (origin at the top-left of the
  // union of the outputs; no output there is alpha 0), or one output by name.
  win::Image Screenshot(const std::string& output = "");

  // A foot window with the app id `app_id` (which must start "fm-test-", so the config floats
  // it), its text area filled with `background` (0xRRGGBB), placed so that its whole frame,
  // title bar and borders included, is `frame` in sway's layout coordinates. Waits until sway's
  // tree shows it there; its pid, or -1.
  pid_t OpenWindow(const std::string& app_id, const RECT& frame, std::uint32_t background = 0x202020);
  // Makes the window tiled (sway places it) and waits until its frame is no longer `frame`.
  bool Tile(const std::string& app_id);
  // Ends the window's foot (by its pid) and waits until it is gone from sway's tree.
  bool CloseWindow(const std::string& app_id);
  // The frame sway's tree gives the window, as OpenWindow takes it; empty when it is absent.
  RECT FrameOf(const std::string& app_id);

  // One more headless output, `width`x`height` at `x`,`y` in layout coordinates; its name, or
  // empty when sway would not make it.
  std::string AddOutput(int width, int height, int x, int y);
  // Moves an output; waits until sway reports it there.
  bool PlaceOutput(const std::string& name, int x, int y);

 private:
  bool Start(int width, int height, int bottomPanel);
  bool WaitForOutput(const std::string& name, const RECT& rect);

  std::string root_;     // the test's folder: config, sway's runtime folder, the clients'
  std::string runtime_;  // sway's XDG_RUNTIME_DIR, owned by the unprivileged user
  std::string client_runtime_;
  std::string display_;
  std::string socket_;
  pid_t pid_ = -1;
  struct Window {
    std::string app_id;
    pid_t pid;
  };
  std::vector<Window> windows_;
};

// KDE's KWin (kwin_wayland) nested in a headless sway of its own, full screen there, on a
// session bus of its own that any user may reach (the program, run as root, asks KWin over
// it), with swaybg drawing the desktop's colour under KWin. KWin runs as the unprivileged
// user, from a copy of its binary without the file capability a sandbox may refuse.
class KWin {
 public:
  KWin(int width = 800, int height = 600);
  ~KWin();
  KWin(const KWin&) = delete;
  KWin& operator=(const KWin&) = delete;

  bool Running() const { return pid_ > 0 && !display_.empty(); }
  // A client's environment: KWin's display (an absolute path), a runtime folder of its own and
  // the session bus.
  std::vector<std::string> Env() const;
  // Puts Env() into this process's environment (and takes sway's and Hyprland's names out),
  // for code under test that reads it.
  void ExportEnv() const;
  // What KWin shows: the parent's screen, which its window fills.
  win::Image Screenshot() { return parent_.Screenshot("HEADLESS-1"); }
  // A weston-terminal window, placed by KWin; waits until the screen shows it. Its pid, or -1.
  pid_t OpenTerminal();
  // Ends a terminal of OpenTerminal's.
  void CloseTerminal(pid_t pid);
  // Has KWin run `script` (KWin's JavaScript), as a user's script would; true when it took it.
  bool RunScript(const std::string& script);

 private:
  bool Start(int width, int height);

  Sway parent_;
  std::string root_;
  std::string display_;
  std::string bus_;
  pid_t bus_pid_ = -1;
  pid_t pid_ = -1;
  pid_t background_pid_ = -1;
  std::vector<pid_t> terminals_;
  int scripts_ = 0;
};

// A compositor without layer-shell, headless, for the program's fallback line: weston
// (its headless backend, as root) or cage (wlroots' headless backend, as the unprivileged
// user; cage refuses root). Running() is false when it did not come up.
class PlainCompositor {
 public:
  explicit PlainCompositor(const std::string& which);
  ~PlainCompositor();
  PlainCompositor(const PlainCompositor&) = delete;
  PlainCompositor& operator=(const PlainCompositor&) = delete;
  bool Running() const { return pid_ > 0 && !display_.empty(); }
  // WAYLAND_DISPLAY (an absolute path) and a runtime folder of the client's own.
  std::vector<std::string> Env() const;

 private:
  std::string root_;
  std::string display_;
  pid_t pid_ = -1;
};

}  // namespace wltest

// How gtest shows a rectangle (found beside RECT, in the global namespace).
inline void PrintTo(const RECT& r, std::ostream* os) {
  *os << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
}
