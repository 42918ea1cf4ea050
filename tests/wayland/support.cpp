// Wayland desktop-test helpers: headless sway as an unprivileged user, grim, foot windows.
#include "support.h"

#include "win/drawing/png.h"
#include "win/wayland/json.h"


#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace wltest {
namespace {

namespace fs = std::filesystem;
using win::wayland::json::Value;

// sway will not run as root; this user owns nothing else.
constexpr uid_t kNobody = 65534;

// The mask drops the top byte, so the result is exactly six digits and fits the buffer with its
// terminator: 0xFF0A0B0C gives "0a0b0c".
std::string Hex6(std::uint32_t rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "%06x", rgb & 0xFFFFFFu);
  return text;
}

// A child with stdout to `out_fd` (or /dev/null), stderr to `err_path` (or /dev/null), and the
// environment `env` alone when `clean`, else the test's plus `env`.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, bool clean,
            int out_fd, const std::string& err_path) {
  // The parent returns here with the child's pid, or -1 when the fork failed; everything below
  // runs in the child.
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int devnull = open("/dev/null", O_RDWR);
  dup2(devnull, 0);
  // The copy dup2 makes has no close-on-exec flag, so stdout survives the exec even when `out_fd`
  // is a pipe end opened with O_CLOEXEC.
  dup2(out_fd >= 0 ? out_fd : devnull, 1);
  const int err = err_path.empty() ? devnull : open(err_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  dup2(err >= 0 ? err : devnull, 2);
  // Clearing comes before `env` is added, or it would wipe those too. With `clean` the program is
  // found through the PATH in `env`, so such callers pass one.
  if (clean) clearenv();
  // putenv keeps the pointer it is given, hence the strdup. An entry here replaces an inherited
  // variable of the same name.
  for (const std::string& e : env) putenv(strdup(e.c_str()));
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  // Reached only when the exec failed. _exit skips the exit handlers and stdio buffers copied from
  // the test process; RunProgram reports the 127 as the exit code.
  _exit(127);
}

// Ends a child of ours: SIGTERM, and SIGKILL when it has not gone after a while.
void End(pid_t pid) {
  // This guard matters: kill(0) would signal the test's own process group and kill(-1) every
  // process it may signal. A failed fork, or a child already reaped by a start-up wait, leaves -1.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  // The waitpid both asks and reaps, so a child that went by itself leaves no zombie and its pid
  // must not be signalled again.
  const bool gone = WaitFor([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, std::chrono::seconds(10));
  if (!gone) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

std::optional<Value> ParseJson(const std::string& text) {
  std::string why;
  return win::wayland::json::Parse(text, why);
}

// The node of the tree whose app_id is `app_id`.
const Value* FindApp(const Value& node, const std::string& app_id) {
  // Searches depth first through tiled and floating children alike and returns the first match.
  // The pointer leads into `node`'s own tree, so that tree must outlive it.
  if (node.String("app_id") == app_id) return &node;
  for (const char* key : {"nodes", "floating_nodes"}) {
    const Value* children = node.Find(key);
    if (!children || !children->IsArray()) continue;
    for (const Value& child : children->items) {
      if (const Value* found = FindApp(child, app_id)) return found;
    }
  }
  return nullptr;
}

// Fills `out` in the order x, y, width, height. On false it may be partly written, so callers use
// it only after true.
bool Box(const Value& node, const char* key, std::int64_t out[4]) {
  const Value* box = node.Find(key);
  if (!box) return false;
  const char* names[] = {"x", "y", "width", "height"};
  for (int i = 0; i < 4; ++i) {
    const auto v = box->Int(names[i]);
    if (!v) return false;
    out[i] = *v;
  }
  return true;
}

}  // namespace

// The condition is tested before the clock, so one that already holds returns at once without a
// sleep. The timeout is looked at only between tests: a slow `done`, such as one that takes a
// screenshot, can run past it.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

Run RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  Run run;
  int fds[2];
  // Close-on-exec keeps the original pipe ends out of the started program; it holds only the copy
  // on its stdout.
  if (pipe2(fds, O_CLOEXEC) != 0) return run;
  const pid_t pid = Spawn(argv, env, false, fds[1], "");
  // The parent's write end has to go before reading, or the read below would never see the end of
  // the output. It also makes the loop end at once when the fork failed.
  close(fds[1]);
  char chunk[65536];
  // Reads to the end before waiting for the child: a program that writes more than the pipe holds
  // would otherwise block, and the wait with it.
  for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    run.out.append(chunk, std::size_t(n));
  }
  close(fds[0]);
  int status = 0;
  // Only a normal exit sets the code; after a failed fork or a death by signal it keeps the value
  // a new Run has.
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.code = WEXITSTATUS(status);
  return run;
}

Keyboard::Keyboard(const std::vector<std::string>& env) : env_(env) {
  // Its one command: a wait longer than any test, until it is ended.
  pid_ = Spawn({"wtype", "-s", "2000000000"}, env_, false, -1, "");
}

Keyboard::~Keyboard() { End(pid_); }

// Each key is a separate wtype process beside the one held open by the constructor. The argument
// names a key, such as "Return", and is not text to type.
bool Keyboard::Type(const std::string& key) { return RunProgram({"wtype", "-k", key}, env_).code == 0; }

// Right and bottom are exclusive: matches at (3,4) and (7,5) give {3, 4, 8, 6}. With no match the
// result is the all-zero RECT.
RECT BoundsOf(const win::Image& image, std::uint32_t pixel, const RECT& within) {
  RECT box{};
  bool any = false;
  // `within` is clipped to the image, so it may reach past the edges without At being asked for a
  // pixel outside.
  for (int y = std::max<int>(0, within.top); y < std::min<int>(image.height, within.bottom); ++y) {
    for (int x = std::max<int>(0, within.left); x < std::min<int>(image.width, within.right); ++x) {
      if (image.At(x, y) != pixel) continue;
      // The first match sets the whole box; taking minimums from the initial zeros would pin left
      // and top to 0.
      if (!any) box = RECT{x, y, x + 1, y + 1};
      box.left = std::min<LONG>(box.left, x);
      box.top = std::min<LONG>(box.top, y);
      box.right = std::max<LONG>(box.right, x + 1);
      box.bottom = std::max<LONG>(box.bottom, y + 1);
      any = true;
    }
  }
  return box;
}

Sway::Sway(int width, int height, int bottomPanel) {
  // Bus daemons would outlive the test; the tests' own rule for every desktop program.
  setenv("NO_AT_BRIDGE", "1", 1);
  // mkdtemp writes the chosen name over the X's, so this must be a writable array.
  char pattern[] = "/tmp/fennimaw-sway-XXXXXX";
  if (!mkdtemp(pattern)) return;
  // Set before Start, so the destructor removes the directory even when sway fails to come up.
  root_ = pattern;
  // Nothing listens at this path, so programs that inherit the environment do not reach the
  // session bus of whoever runs the tests.
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + root_ + "/no-session-bus").c_str(), 1);
  if (!Start(width, height, bottomPanel)) {
    std::fprintf(stderr, "headless sway did not come up; its log:\n");
    std::ifstream log(root_ + "/sway.log");
    std::fprintf(stderr, "%s\n", std::string(std::istreambuf_iterator<char>(log), {}).c_str());
    // Start may have found the socket before it failed; clearing it leaves no half-started
    // compositor to talk to.
    socket_.clear();
  }
}

bool Sway::Start(int width, int height, int bottomPanel) {
  chmod(root_.c_str(), 0755);  // sway, run as nobody, reads its config here
  runtime_ = root_ + "/run";
  client_runtime_ = root_ + "/client";
  // sway creates its sockets here and so must own it. The client directory below stays with the
  // test's user, as which the clients run.
  if (mkdir(runtime_.c_str(), 0700) != 0 || chown(runtime_.c_str(), kNobody, kNobody) != 0) return false;
  if (mkdir(client_runtime_.c_str(), 0700) != 0) return false;
  const std::string frame = "#" + Hex6(kFramePixel);
  {
    // The enclosing block closes the stream, so the whole file is written before sway is started
    // to read it.
    std::ofstream config(root_ + "/config");
    config << "xwayland disable\n"
           << "output * bg #" << Hex6(kDesktopPixel) << " solid_color\n"
           << "output HEADLESS-1 resolution " << width << "x" << height << " position 0 0\n"
           << "font pango:DejaVu Sans Mono 10\n"
           // sway's default frame: a title bar and 2-pixel borders, in one colour whatever the focus.
           << "default_border normal 2\n"
           << "default_floating_border normal 2\n"
           << "titlebar_border_thickness 1\n"
           << "titlebar_padding 5 1\n"
           << "focus_follows_mouse no\n";
    // The colours are border, background, text, indicator and child border. All but the text are
    // the frame colour, so a frame looks the same in every state and can be found by its pixels.
    for (const char* state : {"focused", "focused_inactive", "unfocused", "urgent"}) {
      config << "client." << state << " " << frame << " " << frame << " #ffffff " << frame << " " << frame << "\n";
    }
    // Windows float only if their app_id begins with "fm-test-"; OpenWindow depends on that to
    // give them an exact place and size.
    config << "for_window [app_id=\"fm-test-.*\"] floating enable\n";
    if (bottomPanel > 0)
      config << "bar {\n  position bottom\n  tray_output none\n  height " << bottomPanel << "\n  colors {\n    background #101010\n  }\n}\n";
    if (!config) return false;
  }
  chmod((root_ + "/config").c_str(), 0644);

  const std::string uid = std::to_string(kNobody);
  // setpriv and env each replace themselves with the next program, so `pid_` ends up as sway's own
  // pid and can be signalled and waited for directly. The environment is emptied by `env -i`, not
  // by Spawn.
  pid_ = Spawn({"setpriv", "--reuid=" + uid, "--regid=" + uid, "--clear-groups", "env", "-i",
                "PATH=/usr/local/bin:/usr/bin:/bin", "XDG_RUNTIME_DIR=" + runtime_, "WLR_BACKENDS=headless",
                "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1", "sway", "-c", root_ + "/config"},
               {}, false, -1, root_ + "/sway.log");
  if (pid_ <= 0) return false;

  // Ready when both sockets are there and sway answers on its IPC socket.
  const bool up = WaitFor([&] {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      // The child is reaped now, so its pid may be reused; -1 keeps End from signalling a
      // stranger.
      pid_ = -1;
      return true;  // it died: stop waiting
    }
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(runtime_, ec)) {
      const std::string name = entry.path().filename();
      // Skips the lock file that lies beside the display socket and whose name also begins with
      // "wayland-".
      if (!entry.is_socket()) continue;
      if (name.rfind("sway-ipc.", 0) == 0) socket_ = entry.path();
      if (name.rfind("wayland-", 0) == 0) display_ = entry.path();
    }
    return !socket_.empty() && !display_.empty() &&
           RunProgram({"swaymsg", "-s", socket_, "-t", "get_version"}).code == 0;
  });
  // The wait also ends with true when sway died, so the pid has to be checked as well.
  if (!up || pid_ <= 0) return false;
  // And when swaybg has drawn the desktop: a screenshot before that is black.
  return WaitFor([&] {
    const win::Image shot = Screenshot("HEADLESS-1");
    // (The top corners: a panel along the bottom covers the bottom ones.)
    return shot.width > 0 && shot.At(0, 0) == kDesktopPixel && shot.At(shot.width - 1, 0) == kDesktopPixel;
  });
}

Sway::~Sway() {
  // The windows go first, while their compositor still runs, and the directory last, once nothing
  // uses its sockets and logs.
  for (const Window& w : windows_) End(w.pid);
  End(pid_);
  if (!root_.empty()) {
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
}

std::vector<std::string> Sway::Env() const {
  // `display_` is a full path, which Wayland clients use as it is. That is why XDG_RUNTIME_DIR can
  // be a different directory, one the client's own user may write.
  return {"WAYLAND_DISPLAY=" + display_, "SWAYSOCK=" + socket_, "XDG_RUNTIME_DIR=" + client_runtime_};
}

void Sway::ExportEnv() const {
  setenv("WAYLAND_DISPLAY", display_.c_str(), 1);
  setenv("SWAYSOCK", socket_.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", client_runtime_.c_str(), 1);
  // A value inherited from a real Hyprland session would otherwise stand beside the sway
  // variables.
  unsetenv("HYPRLAND_INSTANCE_SIGNATURE");
}

bool Sway::Msg(const std::string& command) {
  return RunProgram({"swaymsg", "-s", socket_, command}).code == 0;
}

// Returns sway's raw JSON, or an empty string when swaymsg failed.
std::string Sway::Get(const std::string& type) {
  Run run = RunProgram({"swaymsg", "-s", socket_, "-r", "-t", type});
  return run.code == 0 ? run.out : std::string();
}

win::Image Sway::Screenshot(const std::string& output) {
  const std::string path = root_ + "/screenshot.png";
  // Removes the previous picture, so it cannot be read again as if it were a new one.
  std::remove(path.c_str());
  std::vector<std::string> argv = {"grim"};
  // Without a name grim takes all outputs together in one picture.
  if (!output.empty()) argv.insert(argv.end(), {"-o", output});
  argv.push_back(path);
  if (RunProgram(argv, Env()).code != 0) return win::Image();
  return win::ReadPng(path);
}

pid_t Sway::OpenWindow(const std::string& app_id, const RECT& frame, std::uint32_t background) {
  const pid_t pid = Spawn({"foot", "--app-id=" + app_id, "--title=" + app_id, "-o", "colors.background=" + Hex6(background),
                           "sleep", "1000000"},
                          {"PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C.UTF-8", "HOME=" + root_,
                           "XDG_CONFIG_HOME=" + root_ + "/no-config", "DBUS_SESSION_BUS_ADDRESS=unix:path=" + root_ + "/no-bus",
                           "WAYLAND_DISPLAY=" + display_, "XDG_RUNTIME_DIR=" + client_runtime_},
                          true, -1, root_ + "/foot-" + app_id + ".log");
  if (pid <= 0) return -1;
  // Recorded before the waits below, so the destructor ends the window even if it never reaches
  // its place.
  windows_.push_back({app_id, pid});
  // The size first: sway keeps a floating window's centre when it resizes it.
  const std::string place = "[app_id=\"" + app_id + "\"] resize set " + std::to_string(frame.right - frame.left) + " " +
                            std::to_string(frame.bottom - frame.top) + ", move absolute position " +
                            std::to_string(frame.left) + " " + std::to_string(frame.top);
  // Repeated because the command fails until sway knows the window. A frame of {100, 50, 500, 350}
  // asks for size 400 by 300 at 100, 50.
  if (!WaitFor([&] { return Msg(place); })) return -1;
  // Success means that sway's tree reports exactly the requested frame, title bar included.
  if (!WaitFor([&] { return FrameOf(app_id) == frame; })) return -1;
  return pid;
}

bool Sway::Tile(const std::string& app_id) {
  const RECT floating = FrameOf(app_id);
  // An empty RECT means the window was not found in the tree, so it does not count as having
  // moved.
  return Msg("[app_id=\"" + app_id + "\"] floating disable") &&
         WaitFor([&] { const RECT now = FrameOf(app_id); return now != floating && now != RECT{}; });
}

bool Sway::CloseWindow(const std::string& app_id) {
  auto it = std::find_if(windows_.begin(), windows_.end(), [&](const Window& w) { return w.app_id == app_id; });
  if (it == windows_.end()) return false;
  End(it->pid);
  // End has reaped the pid; left in the list, it would be signalled again by the destructor.
  windows_.erase(it);
  return WaitFor([&] { return FrameOf(app_id) == RECT{}; });
}

RECT Sway::FrameOf(const std::string& app_id) {
  const auto tree = ParseJson(Get("get_tree"));
  const Value* node = tree ? FindApp(*tree, app_id) : nullptr;
  std::int64_t rect[4], deco[4];
  // Without the window, or with unreadable JSON, the result is an empty RECT, which CloseWindow
  // takes as the sign that it is gone.
  if (!node || !Box(*node, "rect", rect) || !Box(*node, "deco_rect", deco)) return RECT{};
  // `rect` leaves out the title bar, so its height is added on top: a rect at 100, 70 of 400 by
  // 280 with a 20-pixel bar gives {100, 50, 500, 350}.
  return RECT{LONG(rect[0]), LONG(rect[1] - deco[3]), LONG(rect[0] + rect[2]), LONG(rect[1] + rect[3])};
}

bool Sway::WaitForOutput(const std::string& name, const RECT& want) {
  return WaitFor([&] {
    const auto outputs = ParseJson(Get("get_outputs"));
    if (!outputs || !outputs->IsArray()) return false;
    for (const Value& o : outputs->items) {
      std::int64_t r[4];
      if (o.String("name") == name && Box(o, "rect", r)) {
        // Turns position and size into edges before comparing; a mismatch makes WaitFor ask again.
        return RECT{LONG(r[0]), LONG(r[1]), LONG(r[0] + r[2]), LONG(r[1] + r[3])} == want;
      }
    }
    return false;
  });
}

std::string Sway::AddOutput(int width, int height, int x, int y) {
  auto names = [&] {
    std::vector<std::string> out;
    const auto outputs = ParseJson(Get("get_outputs"));
    if (outputs && outputs->IsArray()) {
      for (const Value& o : outputs->items) out.emplace_back(o.String("name"));
    }
    return out;
  };
  // create_output does not say what it made, so the new output is recognised as the name missing
  // from this earlier list.
  const std::vector<std::string> before = names();
  if (!Msg("create_output")) return "";
  std::string added;
  WaitFor([&] {
    for (const std::string& n : names()) {
      if (std::find(before.begin(), before.end(), n) == before.end()) added = n;
    }
    return !added.empty();
  });
  if (added.empty()) return "";
  if (!Msg("output " + added + " resolution " + std::to_string(width) + "x" + std::to_string(height) + " position " +
           std::to_string(x) + " " + std::to_string(y))) {
    return "";
  }
  if (!WaitForOutput(added, RECT{x, y, x + width, y + height})) return "";
  // Its desktop drawn, as for the first output.
  WaitFor([&] {
    const win::Image shot = Screenshot(added);
    return shot.width > 0 && shot.At(0, 0) == kDesktopPixel;
  });
  return added;
}

bool Sway::PlaceOutput(const std::string& name, int x, int y) {
  const auto outputs = ParseJson(Get("get_outputs"));
  if (!outputs || !outputs->IsArray()) return false;
  for (const Value& o : outputs->items) {
    std::int64_t r[4];
    if (o.String("name") == name && Box(o, "rect", r)) {
      // The size is kept and only the position changes: an 800 by 600 output put at 1000, 0 is
      // awaited as {1000, 0, 1800, 600}.
      return Msg("output " + name + " position " + std::to_string(x) + " " + std::to_string(y)) &&
             WaitForOutput(name, RECT{x, y, x + LONG(r[2]), y + LONG(r[3])});
    }
  }
  return false;
}

// KWin runs nested, as a window of this sway. Without the parent nothing else is started and
// `root_` stays empty.
KWin::KWin(int width, int height) : parent_(width, height) {
  char pattern[] = "/tmp/fennimaw-kwin-XXXXXX";
  if (!parent_.Running() || !mkdtemp(pattern)) return;
  root_ = pattern;
  if (!Start(width, height)) {
    std::fprintf(stderr, "nested KWin did not come up; its log:\n");
    std::ifstream log(root_ + "/kwin.log");
    std::fprintf(stderr, "%s\n", std::string(std::istreambuf_iterator<char>(log), {}).c_str());
    display_.clear();
  }
}

bool KWin::Start(int width, int height) {
  chmod(root_.c_str(), 0755);
  const std::string uid = std::to_string(kNobody);
  const std::string run = root_ + "/run", home = root_ + "/home", busDir = root_ + "/bus", client = root_ + "/client";
  for (const std::string& d : {run, home, busDir}) {
    if (mkdir(d.c_str(), 0700) != 0 || chown(d.c_str(), kNobody, kNobody) != 0) return false;
  }
  if (mkdir(client.c_str(), 0700) != 0) return false;
  // The bus daemon owns this directory, but clients of other users must pass through it to reach
  // the socket.
  chmod(busDir.c_str(), 0755);
  // The bus's default lets only its own user in; the program under test runs as root.
  {
    std::ofstream conf(root_ + "/bus.conf");
    conf << "<busconfig><type>session</type><listen>unix:path=" << busDir << "/socket</listen>"
         << "<auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/>"
         << "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>\n";
    if (!conf) return false;
  }
  chmod((root_ + "/bus.conf").c_str(), 0644);
  bus_ = "unix:path=" + busDir + "/socket";
  // --nofork keeps the daemon as this very child, so ending `bus_pid_` ends the bus.
  bus_pid_ = Spawn({"setpriv", "--reuid=" + uid, "--regid=" + uid, "--clear-groups", "dbus-daemon", "--nofork",
                    "--config-file=" + root_ + "/bus.conf"},
                   {}, false, -1, root_ + "/bus.log");
  // KWin is given this bus at its start, so the socket must exist first.
  if (!WaitFor([&] { return fs::exists(busDir + "/socket"); })) return false;

  // A copy loses the file capability.
  const std::string binary = root_ + "/kwin_wayland";
  std::error_code ec;
  if (!fs::copy_file("/usr/bin/kwin_wayland", binary, ec)) return false;
  chmod(binary.c_str(), 0755);
  // Running as the same user as the parent sway lets KWin through that one's private runtime
  // directory to its socket.
  pid_ = Spawn({"setpriv", "--reuid=" + uid, "--regid=" + uid, "--clear-groups", "env", "-i",
                "PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + home, "XDG_RUNTIME_DIR=" + run,
                "WAYLAND_DISPLAY=" + parent_.WaylandDisplay(), "DBUS_SESSION_BUS_ADDRESS=" + bus_,
                "KWIN_COMPOSE=Q", binary, "--socket", "kwin-test", "--width",
                std::to_string(width), "--height", std::to_string(height), "--no-lockscreen"},
               {}, false, -1, root_ + "/kwin.log");
  if (pid_ <= 0) return false;
  if (!WaitFor([&] {
        // The comma expression marks the dead child as reaped and ends the wait; the pid check
        // after it turns that into a failure.
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) return pid_ = -1, true;
        return fs::exists(run + "/kwin-test");
      }) || pid_ <= 0)
    return false;
  display_ = run + "/kwin-test";
  // Its window fills the parent's output before anything is shown in it.
  if (!WaitFor([&] { return parent_.Msg("[title=\"^KDE Wayland Compositor\"] fullscreen enable"); })) return false;
  background_pid_ = Spawn({"swaybg", "-c", "#" + Hex6(kDesktopPixel)}, Env(), false, -1, root_ + "/swaybg.log");
  // All four corners and the width are checked, which shows that KWin's window has grown to the
  // full output and the background covers it.
  return WaitFor([&] {
    const win::Image shot = Screenshot();
    return shot.width == width && shot.At(0, 0) == kDesktopPixel && shot.At(width - 1, 0) == kDesktopPixel &&
           shot.At(0, height - 1) == kDesktopPixel && shot.At(width - 1, height - 1) == kDesktopPixel;
  });
}

KWin::~KWin() {
  // Clients end before KWin, and KWin before its bus. The parent sway is a member, so it is
  // destroyed after this body, when nothing is nested in it any more.
  for (pid_t t : terminals_) End(t);
  End(background_pid_);
  End(pid_);
  End(bus_pid_);
  if (!root_.empty()) {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
}

std::vector<std::string> KWin::Env() const {
  return {"WAYLAND_DISPLAY=" + display_, "XDG_RUNTIME_DIR=" + root_ + "/client", "DBUS_SESSION_BUS_ADDRESS=" + bus_};
}

void KWin::ExportEnv() const {
  for (const std::string& e : Env()) {
    // Splits at the first '=' only, since values contain more:
    // "DBUS_SESSION_BUS_ADDRESS=unix:path=..." keeps "unix:path=..." whole.
    const std::size_t eq = e.find('=');
    setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
  }
  // Without this, a socket exported earlier for a sway would still be found beside KWin's display.
  unsetenv("SWAYSOCK");
  unsetenv("HYPRLAND_INSTANCE_SIGNATURE");
}

pid_t KWin::OpenTerminal() {
  // Taken before the terminal starts, as the picture of the desktop without it.
  const win::Image before = Screenshot();
  std::vector<std::string> env = Env();
  for (const std::string& e : std::vector<std::string>{"PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C.UTF-8", "HOME=" + root_ + "/client",
                               "XDG_CONFIG_HOME=" + root_ + "/client/config"})
    env.push_back(e);
  // A small window (it is 80 by 24 characters), which a pattern does not stay behind for long.
  fs::create_directories(root_ + "/client/config");
  std::ofstream(root_ + "/client/config/weston.ini") << "[terminal]\nfont-size=5\n";
  // foot crashes under nested KWin; weston-terminal does not. A shell that waits and prints nothing.
  const pid_t pid = Spawn({"weston-terminal", "--shell=/bin/cat"}, env, true, -1, root_ + "/terminal.log");
  if (pid <= 0) return -1;
  terminals_.push_back(pid);
  // Shown, and settled where the desktop shows (KWin may fade a window in; the terminal's
  // cursor blinks).
  auto desktop = [](const win::Image& shot) {
    // Keeps only whether each pixel shows the desktop, so a cursor blinking inside the window
    // changes nothing.
    std::vector<bool> mask;
    for (std::uint32_t px : shot.pixels) mask.push_back(px == kDesktopPixel);
    return mask;
  };
  const std::vector<bool> bare = desktop(before);
  std::vector<bool> last;
  const bool shown = WaitFor([&] {
    std::vector<bool> now = desktop(Screenshot());
    // Needs a mask that differs from the bare desktop and equals the one before. `last` starts
    // empty, so at least two looks are taken.
    const bool settled = now.size() == bare.size() && now != bare && now == last;
    last = std::move(now);
    return settled;
  });
  // After a failure the pid stays in `terminals_`, and the destructor ends it.
  return shown ? pid : -1;
}

bool KWin::RunScript(const std::string& script) {
  // The counter gives each script its own file and, below, its own plugin name, so a later one
  // does not clash with one already loaded.
  const std::string path = root_ + "/script-" + std::to_string(++scripts_) + ".js";
  std::ofstream(path) << script;
  // KWin runs as another user and must be able to read the script.
  chmod(path.c_str(), 0644);
  auto call = [&](const std::vector<std::string>& args) {
    // --print-reply makes dbus-send wait for the answer, so an error reply shows in the exit code.
    // True therefore means the calls were answered, not that the script did its work.
    std::vector<std::string> argv = {"dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin", "/Scripting"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, {"DBUS_SESSION_BUS_ADDRESS=" + bus_}).code == 0;
  };
  return call({"org.kde.kwin.Scripting.loadScript", "string:" + path, "string:fm-test-" + std::to_string(scripts_)}) &&
         call({"org.kde.kwin.Scripting.start"});
}

void KWin::CloseTerminal(pid_t pid) {
  // Taken off the list so that the destructor does not signal a pid that is already reaped.
  terminals_.erase(std::remove(terminals_.begin(), terminals_.end(), pid), terminals_.end());
  End(pid);
}

PlainCompositor::PlainCompositor(const std::string& which) {
  char pattern[] = "/tmp/fennimaw-plain-XXXXXX";
  if (!mkdtemp(pattern)) return;
  root_ = pattern;
  chmod(root_.c_str(), 0755);
  const std::string run = root_ + "/run";
  if (mkdir(run.c_str(), 0700) != 0 || mkdir((root_ + "/client").c_str(), 0700) != 0) return;
  std::string socket;
  if (which == "cage") {
    // Only cage runs as the unprivileged user and needs to own the directory; weston is started as
    // the test's own user.
    if (chown(run.c_str(), kNobody, kNobody) != 0) return;
    const std::string uid = std::to_string(kNobody);
    pid_ = Spawn({"setpriv", "--reuid=" + uid, "--regid=" + uid, "--clear-groups", "env", "-i",
                  "PATH=/usr/local/bin:/usr/bin:/bin", "XDG_RUNTIME_DIR=" + run, "WLR_BACKENDS=headless",
                  "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1", "cage", "--",
                  // cage leaves its client running when it ends: the client ends with it.
                  "setpriv", "--pdeathsig", "KILL", "sleep", "1000000"},
                 {}, false, -1, root_ + "/compositor.log");
    // cage picks its display name itself, and in a fresh directory that is the first one; weston
    // is told its name by --socket.
    socket = run + "/wayland-0";
  } else {
    pid_ = Spawn({"env", "-i", "PATH=/usr/local/bin:/usr/bin:/bin", "XDG_RUNTIME_DIR=" + run, "weston",
                  "--backend=headless-backend.so", "--socket=plain", "--no-config"},
                 {}, false, -1, root_ + "/compositor.log");
    socket = run + "/plain";
  }
  if (pid_ <= 0) return;
  if (WaitFor([&] {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) return pid_ = -1, true;
        return fs::exists(socket);
      }) &&
      pid_ > 0)
    display_ = socket;
  // `display_` is set only once the socket exists and the process lives; otherwise the log is
  // printed before the destructor removes it.
  if (!Running()) {
    std::ifstream log(root_ + "/compositor.log");
    std::fprintf(stderr, "%s did not come up; its log:\n%s\n", which.c_str(),
                 std::string(std::istreambuf_iterator<char>(log), {}).c_str());
  }
}

PlainCompositor::~PlainCompositor() {
  End(pid_);
  if (!root_.empty()) {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
}

std::vector<std::string> PlainCompositor::Env() const {
  return {"WAYLAND_DISPLAY=" + display_, "XDG_RUNTIME_DIR=" + root_ + "/client"};
}

}  // namespace wltest
