// KWin's windows through a script of ours: KWin runs it (loaded from a file through
// org.kde.KWin /Scripting), and it calls an object of ours on the session bus with the whole
// list each time a window comes, goes, moves, restacks, is minimised or changes desktop, or
// the outputs change. What arrives is kept, and an eventfd wakes the desktop to read it.
#include "win/wayland/wayland_kwin_windows.h"

#include "win/wayland/ipc_socket.h"
#include "win/wayland/json.h"
#include "win/wayland/window_list.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVirtualObject>
#include <QElapsedTimer>

#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace win::wayland {
namespace {

using json::Value;

constexpr char kKWin[] = "org.kde.KWin";
constexpr char kObjectPath[] = "/org/fennimaw/Windows";
constexpr char kInterface[] = "org.fennimaw.Windows";

// The script, with SERVICE standing for our name on the bus. A window is a wall when it is an
// ordinary window (not a panel, desktop, popup or notification) in the normal layer or above,
// or kept below the others: layer-shell surfaces (wallpapers, our own desktop) lie under
// those layers. Places are KWin's layout coordinates.
constexpr char kScript[] = R"JS(
var service = "SERVICE";
function isWall(c) {
  return !c.deleted && !c.specialWindow && !c.popupWindow && (c.layer >= 2 || c.keepBelow);
}
function report() {
  var desktop = workspace.currentDesktop;
  var screens = [];
  for (var i = 0; i < workspace.numScreens; ++i) {
    var s = workspace.clientArea(KWin.ScreenArea, i, desktop);
    var a = workspace.clientArea(KWin.PlacementArea, i, desktop);
    screens.push([s.x, s.y, s.width, s.height, a.x, a.y, a.width, a.height].map(Math.round));
  }
  var all = workspace.clientList();
  var walls = [];
  for (var j = 0; j < all.length; ++j) if (isWall(all[j])) walls.push(all[j]);
  walls.sort(function (a, b) { return a.stackingOrder - b.stackingOrder; });
  var windows = walls.map(function (c) {
    var g = c.frameGeometry;
    var shown = !c.minimized && !c.hidden && (c.onAllDesktops || c.desktop == desktop);
    return [String(c.internalId), Math.round(g.x), Math.round(g.y), Math.round(g.width),
            Math.round(g.height), shown, c.pid, String(c.caption)];
  });
  callDBus(service, "/org/fennimaw/Windows", "org.fennimaw.Windows", "Report",
           JSON.stringify({screens: screens, windows: windows}));
}
function watch(c) {
  var changes = ["frameGeometryChanged", "stackingOrderChanged", "desktopChanged", "captionChanged",
                 "clientMinimized", "clientUnminimized", "shadeChanged"];
  for (var i = 0; i < changes.length; ++i) if (c[changes[i]]) c[changes[i]].connect(report);
}
var known = workspace.clientList();
for (var k = 0; k < known.length; ++k) watch(known[k]);
workspace.clientAdded.connect(function (c) { watch(c); report(); });
var news = ["clientRemoved", "clientActivated", "clientMinimized", "clientUnminimized",
            "currentDesktopChanged", "numberScreensChanged", "screenResized", "virtualScreenSizeChanged"];
for (var n = 0; n < news.length; ++n) if (workspace[news[n]]) workspace[news[n]].connect(report);
report();
)JS";

// A stable number for KWin's window id (a UUID's text): FNV-1a.
std::uint64_t IdOf(std::string_view text) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char ch : text) h = (h ^ ch) * 1099511628211ull;
  return h;
}

bool ReadInts(const Value& row, std::size_t from, std::size_t count, std::int64_t* out) {
  if (!row.IsArray() || row.items.size() < from + count) return false;
  for (std::size_t i = 0; i < count; ++i) {
    const auto v = row.items[from + i].AsInt();
    if (!v || *v < -kMaxCoordinate || *v > kMaxCoordinate) return false;
    out[i] = *v;
  }
  return true;
}

RECT Box(const std::int64_t* xywh) {
  return RECT{LONG(xywh[0]), LONG(xywh[1]), LONG(xywh[0] + std::max<std::int64_t>(0, xywh[2])),
              LONG(xywh[1] + std::max<std::int64_t>(0, xywh[3]))};
}

class KWinWindows;

// The object the script calls; it hands each report to the source.
class Receiver final : public QDBusVirtualObject {
 public:
  explicit Receiver(KWinWindows& source) : source_(source) {}
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
  QString introspect(const QString&) const override { return {}; }

 private:
  KWinWindows& source_;
};

class KWinWindows final : public WindowSource {
 public:
  ~KWinWindows() override;
  bool Open(std::string& why);
  int Fd() const override { return wake_.get(); }
  bool Dispatch() override;
  const std::vector<CompositorWindow>& Windows() const override { return windows_; }
  const std::vector<RECT>& WorkAreas() const override { return areas_; }

  void Take(const QString& sender, const QString& report);

 private:
  void DropScriptFile();

  SocketFd wake_;
  Receiver receiver_{*this};
  bool registered_ = false;
  QString kwin_;  // KWin's unique name: only its calls are taken
  std::string plugin_;
  std::string scriptPath_;
  std::string latest_;  // the last report, not yet read
  bool fresh_ = false;
  bool saidMalformed_ = false;
  std::vector<CompositorWindow> windows_;
  std::vector<RECT> areas_;
};

bool Receiver::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
  if (message.type() != QDBusMessage::MethodCallMessage || message.interface() != kInterface ||
      message.member() != "Report")
    return false;
  const QList<QVariant> args = message.arguments();
  if (args.size() == 1 && args[0].canConvert<QString>()) source_.Take(message.service(), args[0].toString());
  connection.send(message.createReply());
  return true;
}

void KWinWindows::Take(const QString& sender, const QString& report) {
  if (sender != kwin_) return;
  latest_ = report.toStdString();
  fresh_ = true;
  DropScriptFile();  // KWin has read it: it runs
  const std::uint64_t one = 1;
  (void)!write(wake_.get(), &one, sizeof one);
}

bool KWinWindows::Open(std::string& why) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  QDBusConnectionInterface* names = bus.isConnected() ? bus.interface() : nullptr;
  if (!names || !names->isServiceRegistered(kKWin)) {
    why = "this compositor does not tell where its windows are; windows are not walls";
    return false;
  }
  kwin_ = names->serviceOwner(kKWin);
  wake_ = SocketFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (!wake_ || !bus.registerVirtualObject(kObjectPath, &receiver_)) {
    why = "KWin's windows cannot be heard on the session bus; windows are not walls";
    return false;
  }
  registered_ = true;

  // KWin reads the file itself, as its own user: a file any user may read, in the temporary
  // folder (what it says is no secret: where this process listens).
  std::string script = kScript;
  const std::string service = bus.baseService().toStdString();
  script.replace(script.find("SERVICE"), 7, service);
  const char* tmp = std::getenv("TMPDIR");
  std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/fennimaw-kwin-XXXXXX.js";
  const int fd = mkstemps(path.data(), 3);
  if (fd < 0) {
    why = "cannot write KWin's script: " + std::string(std::strerror(errno)) + "; windows are not walls";
    return false;
  }
  scriptPath_ = path;
  const bool written = fchmod(fd, 0644) == 0 && write(fd, script.data(), script.size()) == ssize_t(script.size());
  close(fd);
  if (!written) {
    why = "cannot write KWin's script; windows are not walls";
    return false;
  }

  plugin_ = "fennimaw-windows-" + std::to_string(getpid());
  QDBusMessage load = QDBusMessage::createMethodCall(kKWin, "/Scripting", "org.kde.kwin.Scripting", "loadScript");
  load << QString::fromStdString(scriptPath_) << QString::fromStdString(plugin_);
  const QDBusReply<int> id = bus.call(load, QDBus::Block, 5000);
  if (!id.isValid() || id.value() < 0) {
    why = "KWin refuses scripts (" +
          (id.isValid() ? std::string("loadScript gave no script") : id.error().message().toStdString()) +
          "); windows are not walls";
    return false;
  }
  const QDBusMessage started =
      bus.call(QDBusMessage::createMethodCall(kKWin, "/Scripting", "org.kde.kwin.Scripting", "start"), QDBus::Block,
               5000);
  if (started.type() == QDBusMessage::ErrorMessage) {
    why = "KWin refuses scripts (" + started.errorMessage().toStdString() + "); windows are not walls";
    return false;
  }
  // The first report, so that the walls stand before the first Step.
  QElapsedTimer waited;
  waited.start();
  while (!fresh_ && waited.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  if (!fresh_) {
    why = "KWin runs no script of ours; windows are not walls";
    return false;
  }
  Dispatch();
  return true;
}

bool KWinWindows::Dispatch() {
  std::uint64_t count = 0;
  (void)!read(wake_.get(), &count, sizeof count);
  if (!fresh_) return false;
  fresh_ = false;
  std::vector<CompositorWindow> windows;
  std::vector<RECT> areas;
  std::string why;
  if (!KWinWindowsFromReport(latest_, windows, areas, why)) {
    if (!saidMalformed_) std::fprintf(stderr, "fennimaw: KWin's window report: %s\n", why.c_str());
    saidMalformed_ = true;
    return false;
  }
  if (SameWindows(windows, windows_) && areas == areas_) return false;
  windows_ = std::move(windows);
  areas_ = std::move(areas);
  return true;
}

void KWinWindows::DropScriptFile() {
  if (scriptPath_.empty()) return;
  unlink(scriptPath_.c_str());
  scriptPath_.clear();
}

KWinWindows::~KWinWindows() {
  DropScriptFile();
  if (!registered_) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  // The script stops calling a process that is gone; a short wait, for the program is ending.
  if (!plugin_.empty() && QCoreApplication::instance()) {
    QDBusMessage unload =
        QDBusMessage::createMethodCall(kKWin, "/Scripting", "org.kde.kwin.Scripting", "unloadScript");
    unload << QString::fromStdString(plugin_);
    bus.call(unload, QDBus::Block, 500);
  }
  bus.unregisterObject(kObjectPath);
}

}  // namespace

bool KWinWindowsFromReport(std::string_view text, std::vector<CompositorWindow>& windows, std::vector<RECT>& areas,
                           std::string& why) {
  windows.clear();
  areas.clear();
  const auto root = json::Parse(text, why);
  if (!root) return false;
  const Value* screens = root->Find("screens");
  const Value* list = root->Find("windows");
  if (!screens || !screens->IsArray() || !list || !list->IsArray()) {
    why = "no screens and windows in it";
    return false;
  }
  // The desktop's origin: the top-left of the outputs' union.
  LONG left = 0, top = 0;
  bool first = true;
  for (const Value& s : screens->items) {
    std::int64_t v[8];
    if (!ReadInts(s, 0, 8, v)) {
      why = "a screen that is not eight whole numbers";
      return false;
    }
    const RECT screen = Box(v);
    left = first ? screen.left : std::min(left, screen.left);
    top = first ? screen.top : std::min(top, screen.top);
    first = false;
    areas.push_back(Box(v + 4));
  }
  for (const Value& w : list->items) {
    std::int64_t v[4];
    if (!w.IsArray() || w.items.size() < 8 || !ReadInts(w, 1, 4, v) || !w.items[0].IsString() ||
        !w.items[5].IsBool()) {
      why = "a window that is not [id, x, y, width, height, shown, pid, caption]";
      windows.clear();
      return false;
    }
    CompositorWindow cw;
    cw.id = IdOf(w.items[0].string);
    cw.rect = Box(v);
    cw.visible = w.items[5].boolean;
    cw.pid = w.items[6].AsInt().value_or(0);
    if (w.items[7].IsString()) cw.title = w.items[7].string;
    windows.push_back(std::move(cw));
  }
  ShiftToOrigin(windows, left, top);
  for (RECT& a : areas) a = RECT{a.left - left, a.top - top, a.right - left, a.bottom - top};
  return true;
}

std::unique_ptr<WindowSource> OpenKWinWindows(std::string& why) {
  auto source = std::make_unique<KWinWindows>();
  if (!source->Open(why)) return nullptr;
  return source;
}

}  // namespace win::wayland
