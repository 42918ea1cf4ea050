// Hyprland's window source against a fake Hyprland: a request socket that answers j/clients and
// j/monitors with replies recorded in the format Hyprland documents and prints, and an event
// socket that sends EVENT>>DATA lines. No Hyprland runs here (Debian 12 has none): this checks
// the documented format only.
#include "win/wayland/hyprland_windows.h"

#include "support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using win::wayland::CompositorWindow;
using win::wayland::WindowSource;
using Windows = std::vector<CompositorWindow>;
namespace fs = std::filesystem;

int Listen(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 8) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The two sockets of an instance in `dir`, served by a thread of the test's.
class FakeHyprland {
 public:
  explicit FakeHyprland(const std::string& dir) {
    fs::create_directories(dir);
    requests_ = Listen(dir + "/.socket.sock");
    events_ = Listen(dir + "/.socket2.sock");
    if (pipe(wake_) != 0) return;
    thread_ = std::thread([this] { Serve(); });
  }
  ~FakeHyprland() {
    stop_ = true;
    if (write(wake_[1], "x", 1) < 0) {}
    thread_.join();
    for (int fd : {requests_, events_, wake_[0], wake_[1]}) close(fd);
    for (int fd : listeners_) close(fd);
  }
  bool Ready() const { return requests_ >= 0 && events_ >= 0; }

  void Answer(const std::string& request, const std::string& reply) {
    std::lock_guard lock(mutex_);
    replies_[request] = reply;
  }
  // Sends `text` to every connected listener of events, once one is there.
  bool Emit(const std::string& text) {
    if (!wltest::WaitFor([&] { std::lock_guard lock(mutex_); return !listeners_.empty(); })) return false;
    std::lock_guard lock(mutex_);
    for (int fd : listeners_) {
      if (send(fd, text.data(), text.size(), MSG_NOSIGNAL) != ssize_t(text.size())) return false;
    }
    return true;
  }
  // Hangs up on every listener of events, as Hyprland does when it ends.
  void HangUp() {
    wltest::WaitFor([&] { std::lock_guard lock(mutex_); return !listeners_.empty(); });
    std::lock_guard lock(mutex_);
    for (int fd : listeners_) close(fd);
    listeners_.clear();
  }
  std::vector<std::string> Requests() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  void Serve() {
    while (!stop_) {
      pollfd p[3] = {{requests_, POLLIN, 0}, {events_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (poll(p, 3, -1) <= 0) continue;
      if (p[1].revents & POLLIN) {
        const int fd = accept4(events_, nullptr, nullptr, SOCK_CLOEXEC);
        std::lock_guard lock(mutex_);
        if (fd >= 0) listeners_.push_back(fd);
      }
      if (p[0].revents & POLLIN) Reply(accept4(requests_, nullptr, nullptr, SOCK_CLOEXEC));
    }
  }
  // One request per connection, answered and closed, as Hyprland does.
  void Reply(int fd) {
    if (fd < 0) return;
    char buffer[1024];
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    std::string reply = "unknown request";
    if (n > 0) {
      std::lock_guard lock(mutex_);
      const std::string request(buffer, std::size_t(n));
      seen_.push_back(request);
      if (auto it = replies_.find(request); it != replies_.end()) reply = it->second;
    }
    if (send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) < 0) {}
    close(fd);
  }

  int requests_ = -1, events_ = -1, wake_[2] = {-1, -1};
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::map<std::string, std::string> replies_;
  std::vector<int> listeners_;
  std::vector<std::string> seen_;
};

// One client as j/clients prints it (the fields of Hyprland's own reply, in its order).
std::string Client(const std::string& address, int x, int y, int w, int h, int workspace, bool floating,
                   const std::string& title, const std::string& extra = "\"mapped\": true, \"hidden\": false, \"fullscreen\": 0") {
  return "{\"address\": \"0x" + address + "\", " + extra + ", \"at\": [" + std::to_string(x) + ", " + std::to_string(y) +
         "], \"size\": [" + std::to_string(w) + ", " + std::to_string(h) + "], \"workspace\": {\"id\": " +
         std::to_string(workspace) + ", \"name\": \"" + std::to_string(workspace) + "\"}, \"floating\": " +
         (floating ? "true" : "false") + ", \"pseudo\": false, \"monitor\": 0, \"class\": \"foot\", \"title\": \"" + title +
         "\", \"initialClass\": \"foot\", \"initialTitle\": \"foot\", \"pid\": 4242, \"xwayland\": false, \"pinned\": false, "
         "\"fullscreenClient\": 0, \"grouped\": [], \"tags\": [], \"swallowing\": \"0x0\", \"focusHistoryID\": 1}";
}

// Two monitors: DP-1 left of DP-2 and higher; DP-2 shows workspace 3 and the special workspace
// -98 over it. The union's top-left is -1920,0.
const std::string kMonitors = R"([{
    "id": 0, "name": "DP-1", "description": "Example A", "make": "Example", "model": "A", "serial": "1",
    "width": 1920, "height": 1080, "refreshRate": 60.00000, "x": -1920, "y": 0,
    "activeWorkspace": {"id": 1, "name": "1"}, "specialWorkspace": {"id": 0, "name": ""},
    "reserved": [0, 0, 0, 0], "scale": 1.00, "transform": 0, "focused": false, "dpmsStatus": true, "vrr": false,
    "activelyTearing": false, "disabled": false, "currentFormat": "XRGB8888", "availableModes": ["1920x1080@60.00Hz"]
},{
    "id": 1, "name": "DP-2", "description": "Example B", "make": "Example", "model": "B", "serial": "2",
    "width": 2560, "height": 1440, "refreshRate": 144.00000, "x": 0, "y": 200,
    "activeWorkspace": {"id": 3, "name": "3"}, "specialWorkspace": {"id": -98, "name": "special:magic"},
    "reserved": [0, 30, 0, 0], "scale": 1.25, "transform": 0, "focused": true, "dpmsStatus": true, "vrr": false,
    "activelyTearing": false, "disabled": false, "currentFormat": "XRGB8888", "availableModes": ["2560x1440@144.00Hz"]
}])";

std::string Clients(int player_x) {
  return "[" + Client("a1", -1910, 10, 900, 1060, 1, false, "editor") + ",\n" +
         Client("a2", -1000, 100, 400, 300, 1, true, "calc") + ",\n" +
         Client("a3", -1900, 20, 800, 600, 2, false, "on workspace 2") + ",\n" +
         Client("a4", player_x, 300, 500, 400, 3, true, "player") + ",\n" +
         Client("a5", 10, 240, 2540, 1390, 3, false, "browser") + ",\n" +
         Client("a6", 200, 400, 800, 600, -98, true, "scratch") + ",\n" +
         Client("a7", 0, 200, 100, 100, 3, true, "unmapped", "\"mapped\": false, \"hidden\": false, \"fullscreen\": 0") + ",\n" +
         Client("a8", 10, 240, 2540, 1390, 3, false, "hidden tab", "\"mapped\": true, \"hidden\": true, \"fullscreen\": 0") + ",\n" +
         Client("a9", 0, 200, 2560, 1440, 3, false, "video \\\"full\\\"", "\"mapped\": true, \"hidden\": false, \"fullscreen\": 2") +
         "]";
}

std::vector<std::string> VisibleTitles(const Windows& windows) {
  std::vector<std::string> titles;
  for (const auto& w : windows) {
    if (w.visible) titles.push_back(w.title);
  }
  return titles;
}

const CompositorWindow* Find(const Windows& windows, const std::string& title) {
  for (const auto& w : windows) {
    if (w.title == title) return &w;
  }
  return nullptr;
}

// Dispatches what the fake sent until Dispatch has no more news; whether any call said changed.
bool DispatchArrived(WindowSource& source) {
  bool changed = false;
  pollfd p{source.Fd(), POLLIN, 0};
  // Wait for the news, then take everything that came with it.
  if (poll(&p, 1, 20000) <= 0) return false;
  while (poll(&p, 1, 0) > 0) {
    changed = source.Dispatch() || changed;
    if (source.Fd() < 0) break;
    p.fd = source.Fd();
  }
  return changed;
}

struct Instance {
  std::string runtime;
  std::string signature = "fennimawtest_" + std::to_string(getpid()) + "_" + std::to_string(std::rand());
  Instance() {
    char pattern[] = "/tmp/fennimaw-hypr-XXXXXX";
    runtime = mkdtemp(pattern);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  }
  ~Instance() {
    std::error_code ignored;
    fs::remove_all(runtime, ignored);
    unsetenv("HYPRLAND_INSTANCE_SIGNATURE");
  }
  std::string Dir() const { return runtime + "/hypr/" + signature; }
};

TEST(WaylandHyprland, ClientsAreReportedBottomFirstFromTheUnionsTopLeft) {
  Instance instance;
  FakeHyprland hypr(instance.Dir());
  ASSERT_TRUE(hypr.Ready());
  hypr.Answer("j/clients", Clients(100));
  hypr.Answer("j/monitors", kMonitors);
  std::string why;
  auto source = win::wayland::OpenHyprlandWindows(instance.signature, why, std::chrono::milliseconds(0));
  ASSERT_TRUE(source) << why;
  EXPECT_GE(source->Fd(), 0);
  const Windows& w = source->Windows();
  // Tiled below floating below fullscreen; the special workspace over the shown one; in the
  // list's order within each. Windows of hidden workspaces, unmapped or hidden ones: not shown.
  EXPECT_EQ(VisibleTitles(w), (std::vector<std::string>{"editor", "browser", "calc", "player", "video \"full\"", "scratch"}));
  EXPECT_EQ(w.size(), 9u);
  for (const char* hidden : {"on workspace 2", "unmapped", "hidden tab"}) {
    ASSERT_TRUE(Find(w, hidden)) << hidden;
    EXPECT_FALSE(Find(w, hidden)->visible) << hidden;
  }
  // Layout coordinates shifted by the union's top-left, -1920,0.
  EXPECT_EQ(Find(w, "editor")->rect, (RECT{10, 10, 910, 1070}));
  EXPECT_EQ(Find(w, "player")->rect, (RECT{2020, 300, 2520, 700}));
  EXPECT_EQ(Find(w, "player")->id, 0xa4u);
  EXPECT_EQ(hypr.Requests(), (std::vector<std::string>{"j/clients", "j/monitors"}));
  // Each monitor's work area: DP-2 is 2560x1440 at scale 1.25, so 2048x1152 in the layout,
  // less the 30 rows a panel reserves along its top.
  EXPECT_EQ(source->WorkAreas(), (std::vector<RECT>{RECT{0, 0, 1920, 1080}, RECT{1920, 230, 3968, 1352}}));
}

TEST(WaylandHyprland, EventLinesAreNewsAndTheRepliesTellWhatChanged) {
  Instance instance;
  FakeHyprland hypr(instance.Dir());
  ASSERT_TRUE(hypr.Ready());
  hypr.Answer("j/clients", Clients(100));
  hypr.Answer("j/monitors", kMonitors);
  std::string why;
  // No looks between events, so that each request here is an event's.
  auto source = win::wayland::OpenHyprlandWindows(instance.signature, why, std::chrono::milliseconds(0));
  ASSERT_TRUE(source) << why;

  // An event that changed nothing the source reports: read, asked, no news.
  ASSERT_TRUE(hypr.Emit("activelayout>>keyboard,English (US)\n"));
  EXPECT_FALSE(DispatchArrived(*source));
  EXPECT_EQ(hypr.Requests().size(), 4u);

  // Half a line is not yet an event; its end is.
  hypr.Answer("j/clients", Clients(700));
  ASSERT_TRUE(hypr.Emit("movewin"));
  EXPECT_FALSE(DispatchArrived(*source));
  EXPECT_EQ(Find(source->Windows(), "player")->rect.left, 2020);
  ASSERT_TRUE(hypr.Emit("dowv2>>a4,3,3\nactivewindowv2>>a4\n"));
  EXPECT_TRUE(DispatchArrived(*source));
  EXPECT_EQ(Find(source->Windows(), "player")->rect, (RECT{2620, 300, 3120, 700}));
  EXPECT_EQ(hypr.Requests().size(), 6u);  // one refresh for the two lines

  // A reply that is no JSON: no windows, and the change said.
  hypr.Answer("j/clients", "[{\"address\": ");
  ASSERT_TRUE(hypr.Emit("openwindow>>b1,3,foot,foot\n"));
  EXPECT_TRUE(DispatchArrived(*source));
  EXPECT_TRUE(source->Windows().empty());
  hypr.Answer("j/clients", Clients(100));
  ASSERT_TRUE(hypr.Emit("closewindow>>b1\n"));
  EXPECT_TRUE(DispatchArrived(*source));
  EXPECT_EQ(source->Windows().size(), 9u);

  // Hyprland's end: no windows, no descriptor.
  hypr.HangUp();
  EXPECT_TRUE(DispatchArrived(*source));
  EXPECT_TRUE(source->Windows().empty());
  EXPECT_EQ(source->Fd(), -1);
}

TEST(WaylandHyprland, AMoveWithoutAnEventIsNewsAtTheNextLook) {
  Instance instance;
  FakeHyprland hypr(instance.Dir());
  ASSERT_TRUE(hypr.Ready());
  hypr.Answer("j/clients", Clients(100));
  hypr.Answer("j/monitors", kMonitors);
  std::string why;
  auto source = win::wayland::OpenHyprlandWindows(instance.signature, why, std::chrono::milliseconds(20));
  ASSERT_TRUE(source) << why;
  hypr.Answer("j/clients", Clients(900));
  bool changed = false;
  EXPECT_TRUE(wltest::WaitFor([&] {
    pollfd p{source->Fd(), POLLIN, 0};
    if (poll(&p, 1, 50) > 0 && source->Dispatch()) changed = true;
    return Find(source->Windows(), "player")->rect.left == 2820;
  }));
  EXPECT_TRUE(changed);
  // Looks that find nothing new are no news.
  const std::size_t asked = hypr.Requests().size();
  EXPECT_TRUE(wltest::WaitFor([&] {
    pollfd p{source->Fd(), POLLIN, 0};
    if (poll(&p, 1, 50) > 0) {
      EXPECT_FALSE(source->Dispatch());
    }
    return hypr.Requests().size() >= asked + 6;
  }));
}

TEST(WaylandHyprland, OlderVersionsKeepTheirSocketsInTmpAndSayFullscreenAsABool) {
  Instance instance;
  const bool had_tmp_hypr = fs::exists("/tmp/hypr");
  const std::string dir = "/tmp/hypr/" + instance.signature;
  FakeHyprland hypr(dir);
  ASSERT_TRUE(hypr.Ready());
  // Before specialWorkspace and fullscreen modes.
  hypr.Answer("j/clients", "[" + Client("b1", 0, 0, 640, 480, 1, false, "full", "\"mapped\": true, \"hidden\": false, \"fullscreen\": true") +
                               "," + Client("b2", 10, 10, 100, 100, 1, true, "float") + "]");
  hypr.Answer("j/monitors", R"([{"id": 0, "name": "HDMI-A-1", "width": 640, "height": 480, "x": 0, "y": 0,
      "activeWorkspace": {"id": 1, "name": "1"}, "reserved": [0, 0, 0, 0], "scale": 1.00, "transform": 0, "focused": true}])");
  setenv("HYPRLAND_INSTANCE_SIGNATURE", instance.signature.c_str(), 1);
  unsetenv("SWAYSOCK");
  std::string why;
  auto source = win::wayland::OpenWindowSource(why);
  std::error_code ignored;
  fs::remove_all(had_tmp_hypr ? dir : "/tmp/hypr", ignored);
  ASSERT_TRUE(source) << why;
  EXPECT_EQ(VisibleTitles(source->Windows()), (std::vector<std::string>{"float", "full"}));
}

TEST(WaylandHyprland, NoInstanceIsSaidInOneLine) {
  Instance instance;
  std::string why;
  EXPECT_FALSE(win::wayland::OpenHyprlandWindows(instance.signature, why));
  EXPECT_NE(why.find(".socket2.sock"), std::string::npos) << why;
  EXPECT_EQ(why.find('\n'), std::string::npos);
  why.clear();
  EXPECT_FALSE(win::wayland::OpenHyprlandWindows("../../etc", why));
  EXPECT_FALSE(why.empty());
}

}  // namespace
