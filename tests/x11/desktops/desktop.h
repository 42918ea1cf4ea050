// Helpers of the desktop tests: another program of the desktop (a window manager, a
// compositor, xrandr) run as a child and ended with its object, the layer installed in this
// process, a Block game started on it, and screenshots kept when FENNIMAW_SCREENSHOTS names
// a folder. Every wait is for a condition, with a timeout.
#pragma once

#include "support.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace desktops {

// A program of the desktop, run with its output thrown away; ended (SIGTERM) with the object.
class Helper {
 public:
  explicit Helper(const std::vector<std::string>& argv);
  ~Helper();
  bool Alive();
  // Waits for the exit; its code, or -1.
  int Wait();

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  bool reaped_ = false;
};

// Runs the layer's loop until `done`, for at most 20 seconds.
bool PumpUntil(const std::function<bool()>& done);
// A round trip on the layer's connection, so another client sees what it drew.
void SyncLayer();
// Installs the x11 backend in this process with the program's resources.
bool InstallX11(const std::string& surface = "");

// The rectangles of the other programs' windows as the layer lists them.
std::vector<RECT> ForeignRects();

// Starts the Block game here on the installed desktop: measured as start-up measures it,
// the board laid as settings say. The test steps it with BlockStep itself.
void StartBlockGame();
// Ends it, if it runs.
void StopBlockGame();

// A managed (not override-redirect) window of another program, mapped.
xcb_window_t MakeManagedWindow(xtest::Client& client, const RECT& rc, std::uint32_t rgb);
// Moves the pointer through XTEST.
void MovePointer(xtest::Client& client, int x, int y);

// Whether two rectangles share a pixel.
bool Intersects(const RECT& a, const RECT& b);
// The part of `outer` that `region` leaves out is empty.
bool RegionHolds(HRGN region, const RECT& outer);

// Pixels of `image` equal to `rgb` (0xRRGGBB).
int CountColour(const win::Image& image, std::uint32_t rgb);
// Writes the image to $FENNIMAW_SCREENSHOTS/NAME.png when that is set.
void KeepScreenshot(const win::Image& image, const std::string& name);

// Opens the real program's dialogs one over another as a user does: the main dialog with a
// double click on the icon's title at `title`, the Block game's options from it, the colour
// chooser from those; `depth` of them. Their windows, as far as they opened and took the
// keyboard.
std::vector<xcb_window_t> OpenDialogs(xtest::Client& client, const xtest::Program& program, int depth,
                                      POINT title);

// A D-Bus session bus of the test's own (xfdesktop, kwin and mutter want one), on a socket in
// `folder`; DBUS_SESSION_BUS_ADDRESS names it while the object lives. The bus ends with it.
class SessionBus {
 public:
  explicit SessionBus(const std::string& folder);
  ~SessionBus();
  bool Running() const { return running_; }

 private:
  std::unique_ptr<Helper> daemon_;
  bool running_ = false;
};

// Desktop stacks: a window manager, a compositor or a desktop shell started as a child and
// waited for until it has taken its place on the screen. Each returns nullptr (after a
// timeout) when the program did not come up.
std::unique_ptr<Helper> StartWindowManager(xtest::Client& client, const std::vector<std::string>& argv);
std::unique_ptr<Helper> StartCompositor(xtest::Client& client, const std::vector<std::string>& argv);
std::unique_ptr<Helper> StartDesktopShell(xtest::Client& client, const std::vector<std::string>& argv);
// Whether some client owns _NET_WM_CM_S0.
bool CompositorOwned(xtest::Client& client);
// The viewable window of type _NET_WM_WINDOW_TYPE_DESKTOP at any depth; XCB_NONE if none.
xcb_window_t FindDesktopShell(xtest::Client& client);
// The window anywhere under the root named `name` (WM_NAME); XCB_NONE if none.
xcb_window_t FindNamed(xtest::Client& client, const std::string& name);
// The program's overlay ("Fennimaw surface") wherever it is; XCB_NONE if none is viewable.
xcb_window_t FindOverlay(xtest::Client& client);
// The child of the root that holds `w` (w itself when it is one).
xcb_window_t TopLevelOf(xtest::Client& client, xcb_window_t w);
// Where `w` is among the root's children, bottom first; -1 if it is not one.
int StackIndex(xtest::Client& client, xcb_window_t w);
bool OverrideRedirect(xtest::Client& client, xcb_window_t w);
// The rectangles of `w`'s input shape (-1 when it cannot be read).
int InputRectangles(xtest::Client& client, xcb_window_t w);
// Where `w`'s inside lies on the screen.
RECT OnScreen(xtest::Client& client, xcb_window_t w);
// Sets the root's background to a plain colour the way xsetroot -solid does (no property).
void SetRootColour(xtest::Client& client, std::uint32_t rgb);
// The pixel of 0xRRGGBB on the screen's visual, allocated in its default colormap (where the
// visual has one, as on an 8-bit screen).
std::uint32_t AllocatedPixel(xtest::Client& client, std::uint32_t rgb);
// Pixels of `image` not equal to `rgb`.
int CountOtherThan(const win::Image& image, std::uint32_t rgb);

}  // namespace desktops
