// Desktop-test helpers: an Xvfb of the test's own, a home folder of its own, an xcb client
// that makes windows and reads the screen back, and the real program run as a child.
// Every helper cleans up what it started; waiting is always for a condition, with a timeout.
#pragma once

#include "support/program_process.h"
#include "win/drawing/image.h"
#include "win/types.h"

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace xtest {

// Waits until `done` is true, checking every few milliseconds; false after `timeout`.
bool WaitFor(const std::function<bool()>& done,
             std::chrono::milliseconds timeout = std::chrono::seconds(20));

// HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR in a temporary folder for the object's life.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  const std::string& Root() const { return root_; }
  std::string Ini() const { return root_ + "/fennimaw/fenmaw.ini"; }
  std::string ReadIni() const;

 private:
  std::string root_;
};

// Xvfb on a display it picks itself; $DISPLAY points at it while the object lives. Its
// framebuffer is kept in a file (-fbdir), so a test reads what the screen shows, whatever the
// depth of the windows on it, rather than what GetImage on the root makes of it.
class XServer {
 public:
  // `depth` 8 gives a PseudoColor screen; `options` go to Xvfb after the rest.
  XServer(int width = 640, int height = 480, int depth = 24,
          const std::vector<std::string>& options = {});
  ~XServer();
  bool Running() const { return display_ >= 0; }
  std::string Display() const { return ":" + std::to_string(display_); }
  // Makes it again the server that clients connect to and screens are read from.
  void Use() const;
  // Ends the server now (the program on it must notice).
  void Kill();
  // The XWD file Xvfb keeps current with the screen's pixels.
  std::string FramebufferPath() const { return fbdir_ + "/Xvfb_screen0"; }

 private:
  pid_t pid_ = -1;
  int display_ = -1;
  std::string fbdir_;
};

// The screen's pixels in `area` (0xFFRRGGBB) as the framebuffer file at `path` holds them;
// an empty image when the file is missing or not an XWD image of 8 (through its colormap) or
// 32 bits a pixel.
win::Image ReadFramebuffer(const std::string& path, const RECT& area);

struct FreeReply {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

// A display of its own in front of a server's, relaying every connection to it and counting
// the bytes the server is sent: what a client's drawing costs on the wire.
class Relay {
 public:
  explicit Relay(const std::string& display);
  ~Relay();
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;
  bool Running() const { return listen_ >= 0; }
  std::string Display() const { return ":" + std::to_string(number_); }
  std::uint64_t BytesToServer() const { return toServer_.load(); }

 private:
  void Run();
  std::string serverPath_;
  int number_ = -1, listen_ = -1, stop_[2] = {-1, -1};
  std::atomic<std::uint64_t> toServer_{0};
  std::thread thread_;
};

// The test's own connection to the server.
class Client {
 public:
  Client();
  ~Client();
  xcb_connection_t* c() const { return c_; }
  xcb_window_t Root() const { return screen_->root; }
  xcb_screen_t* Screen() const { return screen_; }
  xcb_atom_t Atom(const std::string& name);

  // A plain window of another program, filled with `rgb` (0xRRGGBB), mapped unless told.
  xcb_window_t MakeWindow(const RECT& rc, std::uint32_t rgb, bool map = true,
                          xcb_window_t parent = XCB_NONE);
  void Move(xcb_window_t w, int x, int y);
  void Raise(xcb_window_t w);
  void Map(xcb_window_t w);
  void Unmap(xcb_window_t w);
  void Destroy(xcb_window_t w);
  void SetCardinals(xcb_window_t w, const std::string& property, const std::vector<std::uint32_t>& v);
  void SetAtoms(xcb_window_t w, const std::string& property, const std::vector<std::string>& v);
  // The root's background: the image as a pixmap, the way a wallpaper setter leaves it.
  void SetRootBackground(const win::Image& image);
  // Owns a selection (a compositor's _NET_WM_CM_S0, say) with a window of this client.
  void OwnSelection(const std::string& name);

  // Xvfb draws the pointer's sprite into its framebuffer: this hides it while the client
  // lives, whatever cursor a window manager sets, so that screen reads hold the desktop only.
  void HideCursor();
  // The screen's pixels, 0xFFRRGGBB, read from the framebuffer of the XServer that set
  // $DISPLAY, after a round trip so that this client's own requests are on it.
  win::Image ReadScreen(const RECT& area);
  std::vector<xcb_window_t> Children(xcb_window_t w);
  bool Viewable(xcb_window_t w);
  RECT Geometry(xcb_window_t w);
  std::uint32_t Cardinal(xcb_window_t w, const std::string& property);
  std::string Text(xcb_window_t w, const std::string& property);
  // The mapped top-level window of process `pid` whose name is `name`; XCB_NONE if none.
  xcb_window_t WindowOf(pid_t pid, const std::string& name);

  // Pointer and keyboard through XTEST.
  void Click(int x, int y, int times = 1);
  void Key(xcb_keycode_t code);
  xcb_keycode_t Keycode(std::uint32_t keysym);
  void Sync();

 private:
  xcb_connection_t* c_ = nullptr;
  xcb_screen_t* screen_ = nullptr;
};

// Every key the program's shut-down writes (Pattern, and the 16 custom colours as white as
// they start), each with its value, looked for in the settings file's text; what is missing,
// else "".
std::string MissingKeys(const std::string& ini, const std::string& pattern);

// The program under test: FENNIMAW_BINARY, else fennimaw from the PATH.
std::string Binary();

// The real program, run with the given arguments in the current environment.
class Program : public test::ProgramProcess {
 public:
  explicit Program(const std::vector<std::string>& args, const std::vector<std::string>& env = {})
      : ProgramProcess(Binary(), args, env, {}) {}
};

// The icon's menu opened with a click at `title` (the icon's title box) and its Close chosen
// with the C key. A menu can show before it takes keys (under load, before its grab is made):
// the key goes again while the menu is still up, as a user would press it again. False when
// no menu showed.
bool CloseFromTheIconsMenu(Client& client, Program& program, POINT title);

}  // namespace xtest
