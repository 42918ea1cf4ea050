// sway's windows through its IPC (the i3 protocol): a subscription to window, workspace and
// output events on one connection, and on each batch of events one get_tree round trip on a
// second connection; and that round trip every little while too, for sway tells no one when a
// floating window moves (SourceWakeup). An unchanged reply costs a comparison, no parse.
//
// What the user sees of a window is its container: sway's `rect` holds the borders but not the
// title bar, which `deco_rect` measures above it, so a wall is `rect` grown upwards by the title
// bar's height (by each stacked sibling's title bar under a stacked parent).
#include "win/wayland/sway_windows.h"

#include "win/wayland/ipc_socket.h"
#include "win/wayland/json.h"
#include "win/wayland/polled_source.h"
#include "win/wayland/window_list.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <errno.h>

namespace win::wayland {
namespace {

using json::Value;

constexpr std::string_view kMagic = "i3-ipc";
constexpr std::size_t kHeaderSize = 14;  // magic, payload length, payload type
constexpr std::uint32_t kSubscribe = 2;
constexpr std::uint32_t kGetTree = 4;
constexpr std::uint32_t kEventBit = 0x80000000u;
// A tree of thousands of windows stays far below this; a length past it is no sway reply.
constexpr std::uint32_t kMaxPayload = 64u << 20;

std::string Frame(std::uint32_t type, std::string_view payload) {
  std::string out(kMagic);
  const std::uint32_t length = static_cast<std::uint32_t>(payload.size());
  out.append(reinterpret_cast<const char*>(&length), 4);
  out.append(reinterpret_cast<const char*>(&type), 4);
  out.append(payload);
  return out;
}

// The header at the start of `bytes`: false when it is no i3-ipc header or claims too much.
bool ReadHeader(std::string_view bytes, std::uint32_t& length, std::uint32_t& type) {
  if (bytes.substr(0, kMagic.size()) != kMagic) return false;
  std::memcpy(&length, bytes.data() + 6, 4);
  std::memcpy(&type, bytes.data() + 10, 4);
  return length <= kMaxPayload;
}

// One message and its reply on `fd`.
bool RoundTrip(int fd, std::uint32_t type, std::string_view payload, std::string& reply, std::string& why) {
  if (!SendAll(fd, Frame(type, payload), why)) return false;
  std::string header;
  if (!ReceiveExactly(fd, kHeaderSize, header, why)) return false;
  std::uint32_t length = 0, reply_type = 0;
  if (!ReadHeader(header, length, reply_type)) {
    why = "no i3-ipc reply from sway's socket";
    return false;
  }
  if (reply_type != type) {
    why = "sway answered another message";
    return false;
  }
  reply.clear();
  return ReceiveExactly(fd, length, reply, why);
}

// A rect object of the tree ({x, y, width, height}); false when absent or not whole numbers.
bool ReadBox(const Value& node, std::string_view key, std::int64_t box[4]) {
  const Value* r = node.Find(key);
  if (!r || !r->IsObject()) return false;
  const char* names[4] = {"x", "y", "width", "height"};
  for (int i = 0; i < 4; ++i) {
    const auto v = r->Int(names[i]);
    if (!v || *v < -kMaxCoordinate || *v > kMaxCoordinate) return false;
    box[i] = *v;
  }
  return box[2] >= 0 && box[3] >= 0;
}

class TreeReader {
 public:
  explicit TreeReader(std::string& why) : why_(why) {}

  bool Read(const Value& root, std::vector<CompositorWindow>& windows, std::vector<RECT>& areas) {
    const Value* outputs = root.Find("nodes");
    if (!root.IsObject() || !outputs || !outputs->IsArray()) return Fail("no outputs in sway's tree");
    bool have_origin = false;
    LONG origin_x = 0, origin_y = 0;
    for (const Value& output : outputs->items) {
      if (!output.IsObject()) return Fail("an output of sway's tree is no object");
      const bool real = output.String("type") == "output" && output.String("name").substr(0, 2) != "__" &&
                        output.Bool("active", true);
      std::int64_t box[4];
      if (real && ReadBox(output, "rect", box) && box[2] > 0 && box[3] > 0) {
        origin_x = have_origin ? std::min<LONG>(origin_x, LONG(box[0])) : LONG(box[0]);
        origin_y = have_origin ? std::min<LONG>(origin_y, LONG(box[1])) : LONG(box[1]);
        have_origin = true;
      }
      if (!ReadOutput(output, real)) return false;
    }
    windows = std::move(tiled_);
    windows.insert(windows.end(), floating_.begin(), floating_.end());
    windows.insert(windows.end(), fullscreen_.begin(), fullscreen_.end());
    ShiftToOrigin(windows, origin_x, origin_y);
    areas = std::move(areas_);
    for (RECT& a : areas) a = RECT{a.left - origin_x, a.top - origin_y, a.right - origin_x, a.bottom - origin_y};
    return true;
  }

 private:
  bool Fail(const char* what) {
    why_ = what;
    return false;
  }

  bool ReadOutput(const Value& output, bool real) {
    const Value* workspaces = output.Find("nodes");
    if (!workspaces) return true;
    if (!workspaces->IsArray()) return Fail("an output's workspaces are no list");
    const std::string_view current = output.String("current_workspace");
    const Value* focus = output.Find("focus");
    for (const Value& ws : workspaces->items) {
      if (!ws.IsObject()) return Fail("a workspace of sway's tree is no object");
      // The workspace an output shows: sway names it; i3's tree puts it first in the focus list.
      bool shown = false;
      if (real && !current.empty()) {
        shown = ws.String("name") == current;
      } else if (real && focus && focus->IsArray() && !focus->items.empty()) {
        const auto first = focus->items.front().AsInt();
        shown = first && first == ws.Int("id");
      }
      std::int64_t box[4];
      if (shown && ReadBox(ws, "rect", box) && box[2] > 0 && box[3] > 0)
        areas_.push_back(RECT{LONG(box[0]), LONG(box[1]), LONG(box[0] + box[2]), LONG(box[1] + box[3])});
      if (!ReadChildren(ws, shown, false)) return false;
      const Value* floating = ws.Find("floating_nodes");
      if (!floating) continue;
      if (!floating->IsArray()) return Fail("a workspace's floating windows are no list");
      // Later in the list is higher: sway moves a floating window to the end when it is raised.
      for (const Value& node : floating->items) {
        if (!node.IsObject()) return Fail("a floating window of sway's tree is no object");
        if (!Add(node, shown, true, 1)) return false;
      }
    }
    return true;
  }

  bool ReadChildren(const Value& parent, bool shown, bool floating) {
    const Value* nodes = parent.Find("nodes");
    if (!nodes) return true;
    if (!nodes->IsArray()) return Fail("a container's children are no list");
    const std::string_view layout = parent.String("layout");
    // Under a stacked parent each child's rect starts below every sibling's title bar.
    const std::size_t title_bars = layout == "stacked" ? nodes->items.size() : 1;
    for (const Value& node : nodes->items) {
      if (!node.IsObject()) return Fail("a container of sway's tree is no object");
      const Value* children = node.Find("nodes");
      if (children && children->IsArray() && !children->items.empty()) {
        if (!ReadChildren(node, shown, floating)) return false;
      } else if (IsView(node)) {
        if (!Add(node, shown, floating, title_bars)) return false;
      }
    }
    return true;
  }

  static bool IsView(const Value& node) {
    const Value* pid = node.Find("pid");
    const Value* app_id = node.Find("app_id");
    const Value* window = node.Find("window");
    return (pid && pid->IsNumber()) || (app_id && app_id->IsString()) || (window && window->IsNumber());
  }

  // One wall: a view, or a floating container with all its children in it.
  bool Add(const Value& node, bool shown, bool floating, std::size_t title_bars) {
    std::int64_t rect[4], deco[4];
    if (!ReadBox(node, "rect", rect)) return Fail("a window of sway's tree has no rect");
    if (!ReadBox(node, "deco_rect", deco)) deco[3] = 0;
    const auto id = node.Int("id");
    if (!id) return Fail("a window of sway's tree has no id");
    const std::int64_t title = std::min<std::int64_t>(deco[3] * std::int64_t(title_bars), kMaxCoordinate);
    CompositorWindow w;
    w.id = static_cast<std::uint64_t>(*id);
    w.rect = RECT{LONG(rect[0]), LONG(rect[1] - title), LONG(rect[0] + rect[2]), LONG(rect[1] + rect[3])};
    const Value* visible = node.Find("visible");
    w.visible = visible && visible->IsBool() ? visible->boolean && shown : shown;
    w.title = std::string(node.String("name"));
    w.pid = node.Int("pid").value_or(0);
    const auto fullscreen = node.Int("fullscreen_mode");
    if (fullscreen && *fullscreen != 0) {
      fullscreen_.push_back(std::move(w));
    } else if (floating) {
      floating_.push_back(std::move(w));
    } else {
      tiled_.push_back(std::move(w));
    }
    return true;
  }

  std::string& why_;
  std::vector<CompositorWindow> tiled_, floating_, fullscreen_;
  std::vector<RECT> areas_;
};

class SwayWindows final : public PolledSource {
 public:
  bool Open(const std::string& path, std::chrono::milliseconds look_every, std::string& why) {
    path_ = path;
    // sway before 1.8 has no output events and refuses a subscription that names them; a moved
    // output then shows at the next window or workspace event.
    if (!Subscribe(R"(["window","workspace","output"])", why) && !Subscribe(R"(["window","workspace"])", why)) {
      return false;
    }
    if (!SetNonBlocking(events_.get())) {
      why = std::string("fcntl: ") + std::strerror(errno);
      return false;
    }
    return wakeup_.Open(events_.get(), look_every, why) && Refresh(why);
  }

  bool Dispatch() override {
    if (!events_) return false;
    bool news = wakeup_.TimeToLook();
    const Received got = ReceiveAvailable(events_.get(), pending_);
    std::string why;
    while (pending_.size() >= kHeaderSize) {
      std::uint32_t length = 0, type = 0;
      if (!ReadHeader(pending_, length, type)) {
        Lost("sway's event stream is garbled");
        return Forget();
      }
      if (pending_.size() - kHeaderSize < length) break;
      news = news || (type & kEventBit) != 0;
      pending_.erase(0, kHeaderSize + length);
    }
    if (got == Received::Closed) {
      Lost("sway closed its IPC connection");
      return Forget();
    }
    return LookAgain(news);
  }

 private:
  bool Subscribe(std::string_view events, std::string& why) {
    events_ = ConnectUnix(path_, why);
    if (!events_) return false;
    std::string reply;
    if (!RoundTrip(events_.get(), kSubscribe, events, reply, why)) return false;
    std::string parse_why;
    const auto answer = json::Parse(reply, parse_why);
    if (answer && answer->Bool("success", false)) return true;
    why = "sway refused the subscription to window events";
    events_.Close();
    return false;
  }

  // One connection for the requests, kept open: sway 1.7 has been seen to crash when a client
  // connects and leaves several times a second. A broken one is made again once.
  bool Refresh(std::string& why) override {
    std::string reply;
    bool asked = false;
    for (int attempt = 0; attempt < 2 && !asked; ++attempt) {
      if (!requests_) requests_ = ConnectUnix(path_, why);
      if (!requests_) return false;
      asked = RoundTrip(requests_.get(), kGetTree, "", reply, why);
      if (!asked) requests_.Close();
    }
    if (!asked) return false;
    if (reply == last_tree_ && !last_tree_.empty()) return true;
    last_tree_.clear();
    if (!SwayWindowsFromTree(reply, windows_, why, &areas_)) return false;
    last_tree_ = std::move(reply);
    return true;
  }

  void ForgetReply() override { last_tree_.clear(); }
  void CloseSockets() override {
    events_.Close();
    requests_.Close();
  }

  std::string path_;
  SocketFd events_;
  SocketFd requests_;
  std::string last_tree_;  // the reply the windows were read from
};

}  // namespace

std::unique_ptr<WindowSource> OpenSwayWindows(const std::string& socket_path, std::string& why,
                                              std::chrono::milliseconds look_every) {
  auto source = std::make_unique<SwayWindows>();
  if (!source->Open(socket_path, look_every, why)) return nullptr;
  return source;
}

bool SwayWindowsFromTree(std::string_view text, std::vector<CompositorWindow>& windows, std::string& why,
                         std::vector<RECT>* areas) {
  windows.clear();
  std::vector<RECT> outputAreas;
  const auto root = json::Parse(text, why);
  if (!root) {
    why = "sway's window tree: " + why;
    return false;
  }
  if (!TreeReader(why).Read(*root, windows, outputAreas)) {
    windows.clear();
    return false;
  }
  if (areas) *areas = std::move(outputAreas);
  return true;
}

}  // namespace win::wayland
