// The desktops people run, started on the test's Xvfb as children: a session bus where the
// desktop wants one, a terminal, a window manager, a compositor and a desktop shell. Each is
// waited for until it has taken over (the terminal framed, the compositor's selection owned,
// the shell's window shown), never for a time.
#pragma once

#include "desktop.h"

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace desktops {

struct StackRecipe {
  std::string name;                     // a test name's part and a screenshot's name
  std::vector<std::string> wm;          // the window manager; empty: none
  std::vector<std::string> compositor;  // a compositor of its own; empty: none
  std::vector<std::string> shell;       // a desktop shell; empty: none
  std::vector<std::string> panel;       // a panel (a dock window with a strut); empty: none
  // Environment the desktop's programs start with, while the stack lives.
  std::vector<std::pair<std::string, std::string>> env;
  // Settings files the desktop reads, by path under $XDG_CONFIG_HOME, written before it starts.
  std::vector<std::pair<std::string, std::string>> configs;
  bool composited = false;              // someone owns _NET_WM_CM_S0 once all run
  bool dbus = false;                    // the desktop's programs want a session bus
  bool optional = false;                // may fail to start on Xvfb: the test is skipped, saying why
  // How the window manager treats a dialog without a minimise function in its Motif hints:
  // whether it then offers no minimise (_NET_WM_ALLOWED_ACTIONS), and whether it still
  // minimises the dialog when a client asks (WM_CHANGE_STATE).
  bool honoursNoMinimise = false;
  // A wallpaper setter has published the picture as the root's pixmap, as one does under a
  // bare window manager; else the shell or the window manager paints the desktop itself.
  bool publishedWallpaper = true;
  // The shell publishes a wallpaper of its own once it has drawn it.
  bool shellPublishes = false;
  // A desktop window of the test's own with the wallpaper, standing in for a shell that is
  // not installed (plasmashell): kwin alone paints the desktop black.
  bool standInShell = false;
  // A dock (a panel, a bar) takes an edge of the screen: waited for until it shows.
  bool docked = false;
  bool minimisesOnRequest = true;
  // ... and a dialog transient for another (the About box over the main dialog).
  bool minimisesTransients = true;
};

// Names the desktop in a test's messages.
void PrintTo(const StackRecipe& recipe, std::ostream* out);

// The desktops the tests run on, and bare X first (for the tools' comparison).
const std::vector<StackRecipe>& Stacks();
const StackRecipe* FindStack(const std::string& name);

// Where the terminal asks to be: its client area, as xterm's -geometry puts it.
inline constexpr int kTerminalX = 420;
inline constexpr int kTerminalY = 150;

class Stack {
 public:
  // Starts the stack on $DISPLAY with its files under `home` and `wallpaper` as the desktop's
  // picture (of the screen's size), waiting for each part.
  Stack(const StackRecipe& recipe, xtest::Client& client, const std::string& home, const win::Image& wallpaper);
  ~Stack();
  Stack(const Stack&) = delete;
  Stack& operator=(const Stack&) = delete;

  // Empty when every part runs; else which part did not, and how it showed.
  const std::string& Failure() const { return failure_; }
  // The terminal's own window and its rectangle on the screen with the frame and caption
  // (_NET_FRAME_EXTENTS where the window manager publishes them, else its frame window).
  xcb_window_t Terminal() const { return terminal_; }
  RECT TerminalFrame();

 private:
  bool Fail(const std::string& why);

  const StackRecipe& recipe_;
  xtest::Client& client_;
  std::string failure_;
  xcb_window_t terminal_ = XCB_NONE;
  std::unique_ptr<Helper> bus_, term_, wm_, compositor_, shell_, panel_;
  xcb_window_t standIn_ = XCB_NONE;
};

// Every window of the screen, the root's children and all below them.
std::vector<xcb_window_t> AllWindows(xtest::Client& client);
// Where `w` lies on the screen, its border included.
RECT ScreenRectOf(xtest::Client& client, xcb_window_t w);
// A viewable window of process `pid` named `name`, at any depth, at least `minWidth` wide.
xcb_window_t FindShown(xtest::Client& client, pid_t pid, const std::string& name, int minWidth = 0);
// The owner of _NET_WM_CM_S0, or XCB_NONE.
xcb_window_t CompositorOwner(xtest::Client& client);
// The picture named by the root's _XROOTPMAP_ID, the desktop's published wallpaper.
win::Image PublishedWallpaper(xtest::Client& client, int width, int height);
// The atoms of a window's ATOM-list property, by name.
std::vector<std::string> AtomNames(xtest::Client& client, xcb_window_t w, const std::string& property);

}  // namespace desktops
