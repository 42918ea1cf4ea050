// Hyprland's windows through its two sockets: the event socket (.socket2.sock, lines of
// EVENT>>DATA), whose descriptor the desktop waits on, and on each batch of events the request
// socket (.socket.sock), one connection per request as Hyprland wants: j/clients and j/monitors;
// and those requests every little while too, as no event tells of a floating window's move.
// A client's `at` and `size` are its place in layout coordinates; Hyprland lists its windows in
// the order it draws them, floating ones raised to the end, so tiled first then floating, in the
// list's order, is bottom first.
#include "win/wayland/hyprland_windows.h"

#include "win/wayland/ipc_socket.h"
#include "win/wayland/json.h"
#include "win/wayland/polled_source.h"
#include "win/wayland/window_list.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <errno.h>
#include <set>
#include <sys/stat.h>

namespace win::wayland {
namespace {

using json::Value;

constexpr std::size_t kMaxReply = std::size_t(64) << 20;
// An event line longer than this is no Hyprland event.
constexpr std::size_t kMaxEventLine = std::size_t(1) << 20;

bool SocketExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// The instance's folder: under XDG_RUNTIME_DIR since Hyprland 0.40, under /tmp before.
std::string InstanceDir(const std::string& signature) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime) {
    std::string dir = std::string(runtime) + "/hypr/" + signature;
    if (SocketExists(dir + "/.socket2.sock")) return dir;
  }
  return "/tmp/hypr/" + signature;
}

bool Request(const std::string& path, std::string_view request, std::string& reply, std::string& why) {
  SocketFd fd = ConnectUnix(path, why);
  if (!fd) return false;
  reply.clear();
  return SendAll(fd.get(), request, why) && ReceiveToEnd(fd.get(), kMaxReply, reply, why);
}

bool ReadInt(const Value* v, LONG& out) {
  const auto i = v ? v->AsInt() : std::nullopt;
  if (!i || *i < -kMaxCoordinate || *i > kMaxCoordinate) return false;
  out = LONG(*i);
  return true;
}

// A pair [a, b] of whole numbers.
bool ReadPair(const Value& object, std::string_view key, LONG& a, LONG& b) {
  const Value* v = object.Find(key);
  return v && v->IsArray() && v->items.size() == 2 && ReadInt(&v->items[0], a) && ReadInt(&v->items[1], b);
}

std::optional<std::int64_t> WorkspaceId(const Value& object, std::string_view key) {
  const Value* ws = object.Find(key);
  return ws && ws->IsObject() ? ws->Int("id") : std::nullopt;
}

// "0x55d4c8a8b0c0" as its number; 0 when it is none.
std::uint64_t AddressOf(std::string_view text) {
  if (text.substr(0, 2) == "0x" || text.substr(0, 2) == "0X") text.remove_prefix(2);
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

// Old versions say fullscreen true/false, newer ones a mode number (0: none).
bool IsFullscreen(const Value& client) {
  const Value* v = client.Find("fullscreen");
  if (!v) return false;
  if (v->IsBool()) return v->boolean;
  const auto mode = v->AsInt();
  return mode && *mode != 0;
}

class HyprlandWindows final : public PolledSource {
 public:
  bool Open(const std::string& signature, std::chrono::milliseconds look_every, std::string& why) {
    if (signature.find('/') != std::string::npos || signature == "..") {
      why = "HYPRLAND_INSTANCE_SIGNATURE is no instance name";
      return false;
    }
    const std::string dir = InstanceDir(signature);
    requests_ = dir + "/.socket.sock";
    events_ = ConnectUnix(dir + "/.socket2.sock", why);
    if (!events_) return false;
    if (!SetNonBlocking(events_.get())) {
      why = std::string("fcntl: ") + std::strerror(errno);
      return false;
    }
    return wakeup_.Open(events_.get(), look_every, why) && Refresh(why);
  }

  bool Dispatch() override {
    if (!events_) return false;
    const bool time = wakeup_.TimeToLook();
    const Received got = ReceiveAvailable(events_.get(), pending_);
    const std::size_t end = pending_.rfind('\n');
    const bool news = time || end != std::string::npos;
    if (end != std::string::npos) pending_.erase(0, end + 1);
    if (pending_.size() > kMaxEventLine) {
      Lost("Hyprland's event stream is garbled");
      return Forget();
    }
    if (got == Received::Closed) {
      Lost("Hyprland closed its event socket");
      return Forget();
    }
    return LookAgain(news);
  }

 private:
  bool Refresh(std::string& why) override {
    std::string clients, monitors;
    if (!Request(requests_, "j/clients", clients, why) || !Request(requests_, "j/monitors", monitors, why)) {
      return false;
    }
    if (known_ && clients == last_clients_ && monitors == last_monitors_) return true;
    known_ = HyprlandWindowsFrom(clients, monitors, windows_, why, &areas_);
    last_clients_ = std::move(clients);
    last_monitors_ = std::move(monitors);
    return known_;
  }

  void ForgetReply() override { known_ = false; }
  void CloseSockets() override { events_.Close(); }

  std::string requests_;
  SocketFd events_;
  std::string last_clients_, last_monitors_;  // the replies the windows were read from
  bool known_ = false;
};

}  // namespace

std::unique_ptr<WindowSource> OpenHyprlandWindows(const std::string& signature, std::string& why,
                                                  std::chrono::milliseconds look_every) {
  auto source = std::make_unique<HyprlandWindows>();
  if (!source->Open(signature, look_every, why)) return nullptr;
  return source;
}

bool HyprlandWindowsFrom(std::string_view clients_text, std::string_view monitors_text,
                         std::vector<CompositorWindow>& windows, std::string& why, std::vector<RECT>* areas) {
  windows.clear();
  std::vector<RECT> monitorAreas;
  const auto clients = json::Parse(clients_text, why);
  if (!clients) {
    why = "Hyprland's clients: " + why;
    return false;
  }
  const auto monitors = json::Parse(monitors_text, why);
  if (!monitors) {
    why = "Hyprland's monitors: " + why;
    return false;
  }
  if (!clients->IsArray() || !monitors->IsArray()) {
    why = "Hyprland's clients or monitors are no list";
    return false;
  }

  // The workspaces on screen: each monitor's active one, and the special one shown over it.
  std::set<std::int64_t> shown, special;
  bool have_origin = false;
  LONG origin_x = 0, origin_y = 0;
  for (const Value& m : monitors->items) {
    LONG x = 0, y = 0;
    if (!m.IsObject() || !ReadInt(m.Find("x"), x) || !ReadInt(m.Find("y"), y)) {
      why = "a monitor of Hyprland's has no place";
      return false;
    }
    if (m.Bool("disabled", false)) continue;
    // What the monitor leaves once its panels have kept their strips ("reserved": left, top,
    // right, bottom), its size in pixels over its scale giving the layout's.
    LONG w = 0, h = 0;
    const Value* scale = m.Find("scale");
    const double s = scale && scale->IsNumber() && scale->number > 0 ? scale->number : 1.0;
    const Value* reserved = m.Find("reserved");
    LONG r[4] = {0, 0, 0, 0};
    bool told = ReadInt(m.Find("width"), w) && ReadInt(m.Find("height"), h);
    if (reserved && reserved->IsArray() && reserved->items.size() == 4)
      for (int i = 0; i < 4; ++i) told = told && ReadInt(&reserved->items[i], r[i]);
    if (told) {
      RECT area{x + r[0], y + r[1], x + LONG(w / s) - r[2], y + LONG(h / s) - r[3]};
      if (area.right > area.left && area.bottom > area.top) monitorAreas.push_back(area);
    }
    origin_x = have_origin ? std::min(origin_x, x) : x;
    origin_y = have_origin ? std::min(origin_y, y) : y;
    have_origin = true;
    if (const auto id = WorkspaceId(m, "activeWorkspace")) shown.insert(*id);
    if (const auto id = WorkspaceId(m, "specialWorkspace"); id && *id != 0) {
      shown.insert(*id);
      special.insert(*id);
    }
  }

  // Bottom first: the shown workspace's tiled, floating, fullscreen windows, then the special
  // workspace's above them; the list's own order within each.
  struct Placed {
    int layer;
    CompositorWindow window;
  };
  std::vector<Placed> placed;
  for (const Value& c : clients->items) {
    LONG x = 0, y = 0, w = 0, h = 0;
    if (!c.IsObject() || !ReadPair(c, "at", x, y) || !ReadPair(c, "size", w, h) || w < 0 || h < 0) {
      why = "a client of Hyprland's has no place";
      return false;
    }
    const auto ws = WorkspaceId(c, "workspace");
    CompositorWindow window;
    window.id = AddressOf(c.String("address"));
    window.rect = RECT{x, y, x + w, y + h};
    window.visible = c.Bool("mapped", true) && !c.Bool("hidden", false) && ws && shown.count(*ws);
    window.title = std::string(c.String("title"));
    window.pid = c.Int("pid").value_or(0);
    const int kind = IsFullscreen(c) ? 2 : c.Bool("floating", false) ? 1 : 0;
    placed.push_back({(ws && special.count(*ws) ? 3 : 0) + kind, std::move(window)});
  }
  std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.layer < b.layer; });
  for (auto& p : placed) windows.push_back(std::move(p.window));
  ShiftToOrigin(windows, origin_x, origin_y);
  if (areas) {
    for (RECT& a : monitorAreas) a = RECT{a.left - origin_x, a.top - origin_y, a.right - origin_x, a.bottom - origin_y};
    *areas = std::move(monitorAreas);
  }
  return true;
}

}  // namespace win::wayland
