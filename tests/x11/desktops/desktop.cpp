// Helpers of the desktop tests: child programs, the layer in this process, the Block game.
#include "desktop.h"
#include "drive.h"

#include "patterns/block/block.h"
#include "patterns/block/blockstate.h"
#include "resources/resources.h"
#include "surface/surface.h"
#include "win/headless/headless.h"
#include "win/drawing/objects.h"
#include "win/messages/queue_internal.h"
#include "win/windows/window_internal.h"
#include "win/win.h"
#include "win/x11/x11.h"

#include <xcb/shape.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace desktops {

// Three kinds of helper meet here. Helper forks, execs and reaps a child process, and StartAndWait
// adds a readiness test to it, so the Start functions give null when the child ends or never
// becomes ready. Another set works the win layer inside the test process, where PumpUntil runs it
// between checks. The others speak to the X server through the test's Client: they make windows,
// search the tree and read properties, and they end requests that have no reply with Sync.
// OpenDialogs joins these by clicking, searching and waiting for focus in turn.
Helper::Helper(const std::vector<std::string>& argv) {
  pid_ = fork();
  if (pid_ == 0) {
    setpgid(0, 0);  // a group of its own: what it starts (a bus's services) ends with it
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    dup2(devnull, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp fails; _exit leaves the parent's copied exit handlers and stdio
    // buffers alone, and Wait then reports 127, as a shell does for a missing command.
    _exit(127);
  }
}

Helper::~Helper() {
  // A failed fork leaves -1 here, and kill with -1 would signal every process the user may signal.
  if (pid_ <= 0) return;
  if (!reaped_) {
    kill(pid_, SIGTERM);
    // A desktop program may hang on its way out (xfce4-panel did once, and the test with it
    // until its time ran out): it gets a few seconds, then its whole group is killed.
    if (!xtest::WaitFor([&] { return waitpid(pid_, nullptr, WNOHANG) == pid_; }, std::chrono::seconds(5))) {
      // The negative number addresses the group whose id is the child's pid, which setpgid gave it
      // before the exec.
      kill(-pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  kill(-pid_, SIGTERM);  // whatever of its group outlived it
}

// Reaps the child the first time its end is seen. A second waitpid on it would fail and look like
// a running child, so reaped_ remembers the end and status_ keeps how it came about.
bool Helper::Alive() {
  if (reaped_) return false;
  if (waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
  return !reaped_;
}

// Gives the exit code, or -1 both when the wait runs out and when a signal ended the child:
// exit(3) gives 3, a death by SIGTERM gives -1. After a time-out the child is still running and is
// left to the destructor.
int Helper::Wait() {
  if (!xtest::WaitFor([&] { return !Alive(); })) return -1;
  return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

bool PumpUntil(const std::function<bool()>& done) {
  return xtest::WaitFor([&] {
    // The layer shares this thread with the test, so it must be given time to run before each look
    // at the condition.
    win::PumpUntil(win::CurrentBackend().Now() + 5);
    return done();
  });
}

void SyncLayer() {
  win::CurrentBackend().Flush();
  // The position is dropped on purpose. An X server handles one connection's requests in order, so
  // an answer from it means that the flushed requests before it were handled.
  win::CurrentBackend().CursorPos();
}

bool InstallX11(const std::string& surface) {
  std::string why;
  if (!win::x11::Install(surface, why)) return false;
  SetProgramResources(&ProgramResourceTable);
  return true;
}

namespace {
// EnumWindows hands each window here; the vector to fill travels as the LPARAM.
BOOL CollectForeign(HWND hwnd, LPARAM value) {
  auto* out = reinterpret_cast<std::vector<RECT>*>(value);
  win::WindowObject* w = win::FindWindow(hwnd);
  if (w && w->foreign && IsWindowVisible(hwnd)) {
    RECT rc;
    GetWindowRect(hwnd, &rc);
    out->push_back(rc);
  }
  // FALSE would end the enumeration at this window.
  return TRUE;
}
}  // namespace

std::vector<RECT> ForeignRects() {
  std::vector<RECT> out;
  EnumWindows(CollectForeign, reinterpret_cast<LPARAM>(&out));
  return out;
}

void StartBlockGame() {
  DesktopWindow = GetDesktopWindow();
  MeasureDesktop();
  // Must follow the measuring. Halving right and bottom gives the middle only of a rectangle that
  // starts at 0, 0: 640 by 480 gives 320, 240.
  DesktopCentre = {ToShort(DesktopRect.right / 2), ToShort(DesktopRect.bottom / 2)};
  BlockStart();
}

void StopBlockGame() {
  // Without a window region there is no game to stop, so a call without a start does nothing.
  if (GetBlockState().WindowRgn) BlockStop();
}

// Override-redirect is left unset, so a window manager may frame or move the window. `rgb` is used
// as a raw pixel value, which is a colour only on a true-colour visual.
xcb_window_t MakeManagedWindow(xtest::Client& client, const RECT& rc, std::uint32_t rgb) {
  xcb_connection_t* c = client.c();
  xcb_window_t w = xcb_generate_id(c);
  std::uint32_t values[] = {rgb};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, client.Root(), rc.left, rc.top,
                    rc.right - rc.left, rc.bottom - rc.top, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    client.Screen()->root_visual, XCB_CW_BACK_PIXEL, values);
  // Ask for the place given, as a program that remembers its position does.
  std::uint32_t hints[18] = {};
  hints[0] = 1 | 2;  // USPosition | USSize
  // Position and size, not corners: {100, 50, 300, 200} gives 100, 50, 200, 150.
  hints[1] = rc.left, hints[2] = rc.top, hints[3] = rc.right - rc.left, hints[4] = rc.bottom - rc.top;
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS,
                      32, 18, hints);
  const char name[] = "another program";
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      sizeof name - 1, name);
  xcb_map_window(c, w);
  client.Sync();
  return w;
}

void MovePointer(xtest::Client& client, int x, int y) {
  // The 0 after the event type makes x and y absolute on the root; 1 would make them a relative
  // move.
  xcb_test_fake_input(client.c(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, client.Root(), x, y, 0);
  client.Sync();
}

// Right and bottom edges are exclusive, so rectangles that only touch do not intersect: with a =
// {0, 0, 10, 10} and b = {10, 0, 20, 10}, b.left < a.right fails.
bool Intersects(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Takes `region` away from a copy of `outer`; nothing left means that it covers the whole
// rectangle. The caller's region is not changed.
bool RegionHolds(HRGN region, const RECT& outer) {
  HRGN rest = CreateRectRgn(outer.left, outer.top, outer.right, outer.bottom);
  bool empty = CombineRgn(rest, rest, region, RGN_DIFF) == NULLREGION;
  DeleteObject(rest);
  return empty;
}

// The top byte of each pixel is ignored, so `rgb` must have its own top byte zero or nothing
// matches.
int CountColour(const win::Image& image, std::uint32_t rgb) {
  int n = 0;
  for (std::uint32_t px : image.pixels) n += (px & 0xFFFFFF) == rgb;
  return n;
}

void KeepScreenshot(const win::Image& image, const std::string& name) {
  // Pictures are kept only when the variable names a folder; unset or empty, the call does
  // nothing.
  const char* dir = std::getenv("FENNIMAW_SCREENSHOTS");
  if (!dir || !*dir) return;
  std::filesystem::create_directories(dir);
  win::headless::WritePng(image, std::string(dir) + "/" + name + ".png");
}

namespace {

// Every window under the root, parents before their children.
std::vector<xcb_window_t> AllWindows(xtest::Client& client) {
  std::vector<xcb_window_t> all{client.Root()};
  // Breadth first, with the list as its own queue. It grows during the loop, hence an index and a
  // fresh size() each time, where an iterator could be left dangling.
  for (std::size_t i = 0; i < all.size(); ++i)
    for (xcb_window_t k : client.Children(all[i])) all.push_back(k);
  all.erase(all.begin());
  return all;
}

bool HasDesktopType(xtest::Client& client, xcb_window_t w) {
  xcb_atom_t desktop = client.Atom("_NET_WM_WINDOW_TYPE_DESKTOP");
  xtest::Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
      client.c(),
      xcb_get_property(client.c(), 0, w, client.Atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 0, 16),
      nullptr));
  // A window without the property answers with format 0.
  if (!r || r->format != 32) return false;
  auto* v = static_cast<xcb_atom_t*>(xcb_get_property_value(r.get()));
  // The length is in bytes and an atom takes four: 12 bytes are three atoms. The type is a list,
  // so the desktop atom may stand anywhere in it.
  int n = xcb_get_property_value_length(r.get()) / 4;
  return std::find(v, v + n, desktop) != v + n;
}

std::unique_ptr<Helper> StartAndWait(const std::vector<std::string>& argv,
                                     const std::function<bool()>& ready) {
  auto helper = std::make_unique<Helper>(argv);
  // A child that dies ends the wait early. It must also be alive at the end, since `ready` may
  // hold for a reason other than this child. Returning null destroys the Helper, which stops a
  // child that was merely too slow.
  if (!xtest::WaitFor([&] { return ready() || !helper->Alive(); }) || !helper->Alive()) return nullptr;
  return helper;
}

}  // namespace

SessionBus::SessionBus(const std::string& folder) {
  std::string socket = folder + "/session-bus";
  std::string address = "unix:path=" + socket;
  // With --nofork the daemon stays the process that Helper started, so Alive and the destructor
  // act on the daemon itself.
  daemon_ = std::make_unique<Helper>(std::vector<std::string>{
      "dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address});
  running_ = xtest::WaitFor([&] { return std::filesystem::exists(socket) || !daemon_->Alive(); }) &&
             daemon_->Alive();
  // Programs copy the environment when they start, so only those started after this find the bus.
  if (running_) setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
}

SessionBus::~SessionBus() {
  // Goes first, so that nothing started later is given the address of a stopped bus.
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  daemon_.reset();
}

// A compositing manager holds this selection while it runs; the S0 stands for screen 0.
bool CompositorOwned(xtest::Client& client) {
  xtest::Reply<xcb_get_selection_owner_reply_t> r(xcb_get_selection_owner_reply(
      client.c(), xcb_get_selection_owner(client.c(), client.Atom("_NET_WM_CM_S0")), nullptr));
  return r && r->owner != XCB_NONE;
}

std::unique_ptr<Helper> StartWindowManager(xtest::Client& client, const std::vector<std::string>& argv) {
  return StartAndWait(argv, [&] {
    xtest::Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
        client.c(),
        xcb_get_property(client.c(), 0, client.Root(), client.Atom("_NET_SUPPORTING_WM_CHECK"),
                         XCB_ATOM_WINDOW, 0, 1),
        nullptr));
    // One window id, four bytes, is what a window manager puts here to announce itself.
    return r && xcb_get_property_value_length(r.get()) == 4;
  });
}

std::unique_ptr<Helper> StartCompositor(xtest::Client& client, const std::vector<std::string>& argv) {
  return StartAndWait(argv, [&] { return CompositorOwned(client); });
}

std::unique_ptr<Helper> StartDesktopShell(xtest::Client& client, const std::vector<std::string>& argv) {
  return StartAndWait(argv, [&] { return FindDesktopShell(client) != XCB_NONE; });
}

// Windows with the name FindOverlay looks for are passed over, so the layer's surface is not taken
// for a shell even if it has the desktop type.
xcb_window_t FindDesktopShell(xtest::Client& client) {
  for (xcb_window_t w : AllWindows(client))
    if (HasDesktopType(client, w) && client.Viewable(w) && client.Text(w, "WM_NAME") != "Fennimaw surface")
      return w;
  return XCB_NONE;
}

xcb_window_t FindNamed(xtest::Client& client, const std::string& name) {
  for (xcb_window_t w : AllWindows(client))
    if (client.Text(w, "WM_NAME") == name) return w;
  return XCB_NONE;
}

// Unlike FindNamed, this passes over windows that are not viewable.
xcb_window_t FindOverlay(xtest::Client& client) {
  for (xcb_window_t w : AllWindows(client))
    if (client.Viewable(w) && client.Text(w, "WM_NAME") == "Fennimaw surface") return w;
  return XCB_NONE;
}

// Climbs from a window to the root's child that holds it, such as a window manager's frame. A
// window directly under the root gives itself; one that is gone gives XCB_NONE.
xcb_window_t TopLevelOf(xtest::Client& client, xcb_window_t w) {
  for (;;) {
    xtest::Reply<xcb_query_tree_reply_t> t(
        xcb_query_tree_reply(client.c(), xcb_query_tree(client.c(), w), nullptr));
    if (!t) return XCB_NONE;
    if (t->parent == client.Root() || t->parent == XCB_NONE) return w;
    w = t->parent;
  }
}

// Only direct children of the root are found. A window inside a frame gives -1, so pass it through
// TopLevelOf first.
int StackIndex(xtest::Client& client, xcb_window_t w) {
  std::vector<xcb_window_t> kids = client.Children(client.Root());
  auto it = std::find(kids.begin(), kids.end(), w);
  return it == kids.end() ? -1 : int(it - kids.begin());
}

bool OverrideRedirect(xtest::Client& client, xcb_window_t w) {
  xtest::Reply<xcb_get_window_attributes_reply_t> a(xcb_get_window_attributes_reply(
      client.c(), xcb_get_window_attributes(client.c(), w), nullptr));
  return a && a->override_redirect;
}

// 0 means an empty input shape, through which clicks fall to what lies below; -1 means that no
// reply came.
int InputRectangles(xtest::Client& client, xcb_window_t w) {
  xtest::Reply<xcb_shape_get_rectangles_reply_t> r(xcb_shape_get_rectangles_reply(
      client.c(), xcb_shape_get_rectangles(client.c(), w, XCB_SHAPE_SK_INPUT), nullptr));
  return r ? int(r->rectangles_len) : -1;
}

RECT OnScreen(xtest::Client& client, xcb_window_t w) {
  xtest::Reply<xcb_get_geometry_reply_t> g(
      xcb_get_geometry_reply(client.c(), xcb_get_geometry(client.c(), w), nullptr));
  // Geometry is relative to the parent, so the corner is translated to the root: a window at 4, 20
  // in a frame at 100, 80 lies at 104, 100.
  xtest::Reply<xcb_translate_coordinates_reply_t> t(xcb_translate_coordinates_reply(
      client.c(), xcb_translate_coordinates(client.c(), w, client.Root(), 0, 0), nullptr));
  if (!g || !t) return RECT{};
  return RECT{t->dst_x, t->dst_y, t->dst_x + g->width, t->dst_y + g->height};
}

void SetRootColour(xtest::Client& client, std::uint32_t rgb) {
  xcb_change_window_attributes(client.c(), client.Root(), XCB_CW_BACK_PIXEL, &rgb);
  // A new background does not repaint what is already shown; the clear does, and a width and
  // height of 0 reach to the window's far edges.
  xcb_clear_area(client.c(), 0, client.Root(), 0, 0, 0, 0);
  client.Sync();
}

std::uint32_t AllocatedPixel(xtest::Client& client, std::uint32_t rgb) {
  // Widens 8 bits to the protocol's 16 by repeating the byte: 0x2E becomes 0x2E2E and 0xFF becomes
  // 0xFFFF.
  auto wide = [&](int shift) { return std::uint16_t(((rgb >> shift) & 0xFF) * 257); };
  xtest::Reply<xcb_alloc_color_reply_t> cell(xcb_alloc_color_reply(
      client.c(),
      xcb_alloc_color(client.c(), client.Screen()->default_colormap, wide(16), wide(8), wide(0)),
      nullptr));
  return cell ? cell->pixel : 0;
}

int CountOtherThan(const win::Image& image, std::uint32_t rgb) {
  return int(image.pixels.size()) - CountColour(image, rgb);
}

namespace {

// A shown window of the program titled `title`, wider than its icon cell, at any depth (a
// window manager's frame may nest it).
xcb_window_t FindShownDialog(xtest::Client& client, pid_t pid, const std::string& title,
                             xcb_window_t under = XCB_NONE) {
  for (xcb_window_t w : client.Children(under == XCB_NONE ? client.Root() : under)) {
    // Nothing inside an unmapped window can be viewable, so its whole subtree is skipped.
    if (!client.Viewable(w)) continue;
    RECT r = client.Geometry(w);
    if (client.Cardinal(w, "_NET_WM_PID") == std::uint32_t(pid) &&
        client.Text(w, "_NET_WM_NAME") == title && r.right - r.left > 120)
      return w;
    if (xcb_window_t inner = FindShownDialog(client, pid, title, w)) return inner;
  }
  return XCB_NONE;
}

}  // namespace

// Opens up to three dialogs, each from the one before, and returns them in that order. It stops at
// the first that does not show or take the focus, so the caller must compare the size with
// `depth`.
std::vector<xcb_window_t> OpenDialogs(xtest::Client& client, const xtest::Program& program,
                                      int depth, POINT title) {
  using namespace xtest;
  client.Click(title.x, title.y, 2);
  const char* const titles[] = {"Fennimaw", "ブロックくずしのオプション", "色の設定"};
  std::vector<xcb_window_t> opened;
  for (int i = 0; i < depth && i < 3; ++i) {
    xcb_window_t dialog = XCB_NONE;
    // The keys pressed below go to whatever has the focus, so being shown is not enough.
    if (!WaitFor([&] {
          return (dialog = FindShownDialog(client, program.Pid(), titles[i])) != XCB_NONE;
        }) ||
        !WaitForFocus(client, dialog))
      break;
    opened.push_back(dialog);
    if (i == 0 && depth > 1) Press(client, kKeyTab), Press(client, kKeyReturn);  // Option
    if (i == 1 && depth > 2) {
      for (int k = 0; k < 4; ++k) Press(client, kKeyTab);  // the ball's colour button
      Press(client, kKeyReturn);
    }
  }
  return opened;
}

}  // namespace desktops
