// Desktop-test helpers: Xvfb, a private home, an xcb client with XTEST, the program as a child.
#include "support.h"

#include <xcb/xfixes.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace xtest {

// Gives a test its own X display and home folder, then drives a program on them as a user would.
// An XServer must exist before a Client connects, since its constructor sets the DISPLAY that the
// Client and child programs pick up. It also names its framebuffer file in g_framebuffer, which
// Client::ReadScreen decodes through ReadFramebuffer after a round trip to the server. A Relay can
// stand in front of that server to count bytes, but leaves DISPLAY alone. What other processes
// bring about is polled with WaitFor, which tests the condition before the clock, so even a zero
// timeout checks once.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TempHome::TempHome() {
  // mkdtemp writes the final name over the X's, so this has to be a writable array.
  char pattern[] = "/tmp/fennimaw-x11-XXXXXX";
  root_ = mkdtemp(pattern);
  // The same folder serves as XDG_RUNTIME_DIR, which must be open to its owner alone.
  chmod(root_.c_str(), 0700);
  setenv("HOME", root_.c_str(), 1);
  setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
  // A session bus that is not there: unset, libdbus would autolaunch a bus daemon per X
  // display, which outlives the test's Xvfb (and Qt's accessibility bus with it).
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + root_ + "/no-session-bus").c_str(), 1);
  setenv("NO_AT_BRIDGE", "1", 1);
}

TempHome::~TempHome() {
  // A desktop program ending meanwhile may still write into it: what it leaves is no error.
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

// A file not written yet reads as "", so a test can poll this until the settings appear.
std::string TempHome::ReadIni() const {
  std::ifstream in(Ini(), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

namespace {
// The framebuffer of the newest live XServer; ReadScreen reads it.
std::string g_framebuffer;
}  // namespace

// Xvfb picks a free display and writes its number to the -displayfd pipe once it is ready, so the
// constructor needs no polling. On failure display_ stays -1 and Running() is false.
XServer::XServer(int width, int height, int depth, const std::vector<std::string>& options) {
  char pattern[] = "/tmp/fennimaw-fb-XXXXXX";
  if (!mkdtemp(pattern)) return;
  fbdir_ = pattern;
  int fds[2];
  if (pipe(fds) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    close(fds[0]);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    dup2(devnull, 2);
    // pipe() sets no close-on-exec flag, so this descriptor number still holds inside Xvfb.
    std::string fd = std::to_string(fds[1]);
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
    // -noreset keeps the server's state when its last client leaves; otherwise root properties and
    // the background would go between two connections.
    std::vector<const char*> args{"Xvfb",         "-displayfd", fd.c_str(), "-noreset",
                                  "-nolisten",    "tcp",        "-fbdir",   fbdir_.c_str(),
                                  "-screen",      "0",          screen.c_str()};
    for (const std::string& o : options) args.push_back(o.c_str());
    args.push_back(nullptr);
    execvp("Xvfb", const_cast<char* const*>(args.data()));
    // _exit skips the exit handlers and stdio buffers copied from the test by fork.
    _exit(127);
  }
  // The parent's write end has to close before the read: with it open, an Xvfb that died would
  // never give end of file and the loop would hang.
  close(fds[1]);
  std::string number;
  char ch;
  while (read(fds[0], &ch, 1) == 1 && ch != '\n') number += ch;
  close(fds[0]);
  // End of file without a digit means that Xvfb did not start. A failed fork ends here too, as the
  // pipe then has no writer.
  if (number.empty()) {
    Kill();
    return;
  }
  display_ = std::stoi(number);
  setenv("DISPLAY", Display().c_str(), 1);
  g_framebuffer = FramebufferPath();
}

XServer::~XServer() {
  // The server goes first, so that it no longer holds its framebuffer file when the folder is
  // removed.
  Kill();
  if (!fbdir_.empty()) std::filesystem::remove_all(fbdir_);
}

// Clients find local display N at the socket /tmp/.X11-unix/XN, so listening on an unused N makes
// a display. ":3" gives the server path ending in X3; a screen suffix such as ".0" would stay in
// the path, so pass the form XServer::Display() returns.
Relay::Relay(const std::string& display) {
  serverPath_ = "/tmp/.X11-unix/X" + display.substr(display.find(':') + 1);
  for (int n = 150; n < 250 && listen_ < 0; ++n) {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
    if (std::filesystem::exists(path)) continue;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    // Another process may take the number after the exists check; bind then fails and the loop
    // tries the next one.
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(fd, 8) == 0) {
      listen_ = fd, number_ = n;
    } else {
      close(fd);
    }
  }
  if (listen_ < 0 || pipe2(stop_, O_CLOEXEC) != 0) return;
  // Started last, because Run reads listen_, stop_ and serverPath_ from its own thread.
  thread_ = std::thread([this] { Run(); });
}

Relay::~Relay() {
  // Run polls without a timeout, so a byte on the stop pipe wakes it. The join comes before the
  // closes, or the thread could poll descriptors already closed or reused.
  if (thread_.joinable()) {
    (void)!write(stop_[1], "x", 1);
    thread_.join();
  }
  for (int fd : stop_)
    if (fd >= 0) close(fd);
  if (listen_ >= 0) {
    close(listen_);
    // Closing a Unix socket leaves its path behind, which would make this number look taken to a
    // later Relay.
    std::filesystem::remove("/tmp/.X11-unix/X" + std::to_string(number_));
  }
}

// One thread serves all connections. In each round fds[0] is the stop pipe, fds[1] the listening
// socket, and pair i has its client at 2 + 2i and its server at 3 + 2i.
void Relay::Run() {
  struct Pair {
    int client, server;
  };
  std::vector<Pair> pairs;
  std::vector<char> buffer(1 << 16);
  // All of a read goes on before the next poll: a request is counted before it is passed.
  auto pass = [&](int from, int to, bool counted) {
    const ssize_t n = read(from, buffer.data(), buffer.size());
    if (n <= 0) return false;
    if (counted) toServer_ += std::uint64_t(n);
    // write may take only part of the data, so it goes on from where it stopped.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = write(to, buffer.data() + done, std::size_t(n - done));
      if (w <= 0) return false;
      done += w;
    }
    return true;
  };
  for (;;) {
    std::vector<pollfd> fds{{stop_[0], POLLIN, 0}, {listen_, POLLIN, 0}};
    for (const Pair& p : pairs) {
      fds.push_back({p.client, POLLIN, 0});
      fds.push_back({p.server, POLLIN, 0});
    }
    // A signal can interrupt poll; the round is simply started again.
    if (poll(fds.data(), fds.size(), -1) < 0) continue;
    if (fds[0].revents) break;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      const pollfd &c = fds[2 + 2 * i], &s = fds[3 + 2 * i];
      // Any event counts, not just POLLIN: on a hangup the read in pass returns 0 or an error, and
      // that closes the pair.
      const bool open = (!c.revents || pass(pairs[i].client, pairs[i].server, true)) &&
                        (!s.revents || pass(pairs[i].server, pairs[i].client, false));
      if (!open) {
        close(pairs[i].client), close(pairs[i].server);
        // Marked here and erased after the loop, to keep i in step with fds. Erasing pair 0 at
        // once would move pair 1 into its place while its results are still at fds[4] and fds[5].
        pairs[i] = Pair{-1, -1};
      }
    }
    std::erase_if(pairs, [](const Pair& p) { return p.client < 0; });
    // New pairs are added only after the loop above, as they have no entry in this round's fds.
    if (fds[1].revents & POLLIN) {
      const int client = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", serverPath_.c_str());
      if (client >= 0 && connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        pairs.push_back({client, server});
      } else {
        if (client >= 0) close(client);
        close(server);
      }
    }
  }
  for (const Pair& p : pairs) close(p.client), close(p.server);
}

// Connections already open stay with their old server, while ReadScreen follows g_framebuffer.
// Call this on a client's own server before reading its screen.
void XServer::Use() const {
  setenv("DISPLAY", Display().c_str(), 1);
  g_framebuffer = FramebufferPath();
}

void XServer::Kill() {
  // The guard matters: kill with pid -1 would signal every process the user may signal. It also
  // makes a second call, as from the destructor, do nothing here.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  pid_ = -1;
  // Cleared only if it is still this server's file, since a newer server may have replaced it. An
  // empty path makes ReadFramebuffer return an empty image.
  if (!fbdir_.empty() && g_framebuffer == FramebufferPath()) g_framebuffer.clear();
}

namespace {

// An XWD file's header: 25 CARD32 fields, most significant byte first as xwd writes them.
struct XwdHeader {
  // The order is that of the file, because ReadFramebuffer fills the fields by position from the
  // first 20 words; the last five are not used.
  std::uint32_t headerSize, fileVersion, format, depth, width, height, xoffset, byteOrder,
      bitmapUnit, bitOrder, bitmapPad, bitsPerPixel, bytesPerLine, visualClass, redMask,
      greenMask, blueMask, bitsPerRgb, colormapEntries, ncolors;
};

// The top byte is widened before its shift, as 0x80 << 24 does not fit a signed int.
std::uint32_t Card32(const unsigned char* p, bool msbFirst) {
  return msbFirst ? (std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3])
                  : (std::uint32_t(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0]);
}

}  // namespace

win::Image ReadFramebuffer(const std::string& path, const RECT& area) {
  std::ifstream in(path, std::ios::binary);
  unsigned char raw[100];
  if (!in.read(reinterpret_cast<char*>(raw), sizeof raw)) return {};
  // The header's byte order is the writer's choice: version 7 tells which it took.
  bool msb = Card32(raw + 4, true) == 7;
  if (!msb && Card32(raw + 4, false) != 7) return {};
  std::uint32_t f[20];
  for (int i = 0; i < 20; ++i) f[i] = Card32(raw + 4 * i, msb);
  XwdHeader h{f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9],
              f[10], f[11], f[12], f[13], f[14], f[15], f[16], f[17], f[18], f[19]};
  if (h.format != 2 /* ZPixmap */ || (h.bitsPerPixel != 32 && h.bitsPerPixel != 8)) return {};
  int w = area.right - area.left, hgt = area.bottom - area.top;
  // right and bottom are exclusive, so 640 is the largest right on a 640-pixel screen. An area
  // partly outside is refused, not clipped: the result has the size asked for or is empty.
  if (area.left < 0 || area.top < 0 || area.right > int(h.width) || area.bottom > int(h.height) ||
      w <= 0 || hgt <= 0)
    return {};
  // Pixels follow the header and 12 bytes per colour: with headerSize 100 and 256 colours they
  // start at 100 + 3072 = 3172.
  std::streamoff data = std::streamoff(h.headerSize) + std::streamoff(h.ncolors) * 12;
  win::Image out(w, hgt);
  if (h.bitsPerPixel == 8) {
    // Each pixel a cell of the colormap the server keeps in the file beside the picture:
    // pixel, red, green, blue (16 bits each), flags and a pad byte.
    std::vector<std::uint32_t> cells(256);
    std::vector<unsigned char> colormap(std::size_t(h.ncolors) * 12);
    in.seekg(std::streamoff(h.headerSize));
    if (!in.read(reinterpret_cast<char*>(colormap.data()), std::streamsize(colormap.size()))) return {};
    auto card16 = [&](const unsigned char* p) { return msb ? p[0] : p[1]; };  // the high byte
    for (std::uint32_t i = 0; i < h.ncolors; ++i) {
      const unsigned char* e = colormap.data() + 12 * i;
      std::uint32_t pixel = Card32(e, msb);
      // A one-byte pixel cannot name a cell past 255, so such entries are dropped; cells without
      // an entry stay black.
      if (pixel < cells.size())
        cells[pixel] = std::uint32_t(card16(e + 4)) << 16 | std::uint32_t(card16(e + 6)) << 8 | card16(e + 8);
    }
    std::vector<unsigned char> bytes(static_cast<std::size_t>(w));
    for (int y = 0; y < hgt; ++y) {
      in.seekg(data + std::streamoff(area.top + y) * h.bytesPerLine + area.left);
      if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()))) return {};
      for (int x = 0; x < w; ++x) out.At(x, y) = 0xFF000000u | cells[bytes[x]];
    }
    return out;
  }
  std::vector<unsigned char> row(std::size_t(w) * 4);
  // Counts the zero bits below a mask, 16 for 0xFF0000. The test for a zero mask keeps the loop
  // from running forever.
  auto shift = [](std::uint32_t mask) { int s = 0; while (mask && !(mask & 1)) { mask >>= 1; ++s; } return s; };
  int rs = shift(h.redMask), gs = shift(h.greenMask), bs = shift(h.blueMask);
  for (int y = 0; y < hgt; ++y) {
    // Rows are bytesPerLine apart, which may include padding. At 2560 bytes a line, row 2, column
    // 5 starts 5120 + 20 = 5140 bytes into the pixels.
    in.seekg(data + std::streamoff(area.top + y) * h.bytesPerLine + std::streamoff(area.left) * 4);
    if (!in.read(reinterpret_cast<char*>(row.data()), std::streamsize(row.size()))) return {};
    for (int x = 0; x < w; ++x) {
      // The pixels' byte order has a header field of its own and need not match the header's.
      std::uint32_t v = Card32(row.data() + 4 * x, h.byteOrder == 1 /* MSBFirst */);
      std::uint32_t r = (v & h.redMask) >> rs, g = (v & h.greenMask) >> gs, b = (v & h.blueMask) >> bs;
      out.At(x, y) = 0xFF000000u | r << 16 | g << 8 | b;
    }
  }
  return out;
}

// xcb_connect returns an object even on failure, and the destructor releases it. screen_ then
// stays null, so Root() must not be called.
Client::Client() {
  int screen = 0;
  c_ = xcb_connect(nullptr, &screen);
  if (xcb_connection_has_error(c_)) return;
  auto it = xcb_setup_roots_iterator(xcb_get_setup(c_));
  for (int i = 0; i < screen; ++i) xcb_screen_next(&it);
  screen_ = it.data;
}

Client::~Client() {
  if (c_) xcb_disconnect(c_);
}

// The 0 asks the server to create an atom it does not know. The reply makes each call a round
// trip.
xcb_atom_t Client::Atom(const std::string& name) {
  Reply<xcb_intern_atom_reply_t> r(
      xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, name.size(), name.c_str()), nullptr));
  return r ? r->atom : XCB_NONE;
}

xcb_window_t Client::MakeWindow(const RECT& rc, std::uint32_t rgb, bool map, xcb_window_t parent) {
  xcb_window_t w = xcb_generate_id(c_);
  // Values go in the order of their mask bits, background before override-redirect. The 1 keeps a
  // window manager from placing or framing the window.
  std::uint32_t values[] = {rgb, 1};
  xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, parent ? parent : Root(), rc.left, rc.top,
                    rc.right - rc.left, rc.bottom - rc.top, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen_->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
  if (map) xcb_map_window(c_, w);
  Sync();
  return w;
}

void Client::Move(xcb_window_t w, int x, int y) {
  // Negative positions survive the cast: -10 becomes 0xFFFFFFF6, whose low 16 bits the server
  // reads as signed.
  std::uint32_t v[] = {std::uint32_t(x), std::uint32_t(y)};
  xcb_configure_window(c_, w, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, v);
  Sync();
}

void Client::Raise(xcb_window_t w) {
  std::uint32_t v[] = {XCB_STACK_MODE_ABOVE};
  xcb_configure_window(c_, w, XCB_CONFIG_WINDOW_STACK_MODE, v);
  Sync();
}

void Client::Map(xcb_window_t w) { xcb_map_window(c_, w); Sync(); }
void Client::Unmap(xcb_window_t w) { xcb_unmap_window(c_, w); Sync(); }
void Client::Destroy(xcb_window_t w) { xcb_destroy_window(c_, w); Sync(); }

void Client::SetCardinals(xcb_window_t w, const std::string& property,
                          const std::vector<std::uint32_t>& v) {
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, Atom(property), XCB_ATOM_CARDINAL, 32, v.size(),
                      v.data());
  Sync();
}

void Client::SetAtoms(xcb_window_t w, const std::string& property, const std::vector<std::string>& v) {
  std::vector<xcb_atom_t> atoms;
  for (const std::string& name : v) atoms.push_back(Atom(name));
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, Atom(property), XCB_ATOM_ATOM, 32, atoms.size(),
                      atoms.data());
  Sync();
}

// Rows are built at 4 bytes a pixel, which suits a root of depth 24 but not one of depth 8.
void Client::SetRootBackground(const win::Image& image) {
  xcb_pixmap_t pixmap = xcb_generate_id(c_);
  xcb_create_pixmap(c_, screen_->root_depth, pixmap, Root(), image.width, image.height);
  xcb_gcontext_t gc = xcb_generate_id(c_);
  xcb_create_gc(c_, gc, pixmap, 0, nullptr);
  // One request per row stays within the request size limit: 640x480 at once would be 1,228,800
  // bytes, against 262,140 without BIG-REQUESTS.
  for (int y = 0; y < image.height; ++y) {
    std::vector<std::uint32_t> row(image.width);
    for (int x = 0; x < image.width; ++x) row[x] = image.At(x, y) & 0xFFFFFF;
    xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, image.width, 1, 0, y, 0,
                  screen_->root_depth, row.size() * 4, reinterpret_cast<std::uint8_t*>(row.data()));
  }
  xcb_change_window_attributes(c_, Root(), XCB_CW_BACK_PIXMAP, &pixmap);
  // The pixmap is not freed, since other programs open it by the id in this property. It goes when
  // this client disconnects.
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, Root(), Atom("_XROOTPMAP_ID"), XCB_ATOM_PIXMAP, 32, 1,
                      &pixmap);
  // Setting the background repaints nothing by itself; zero width and height clear the whole root
  // to it.
  xcb_clear_area(c_, 0, Root(), 0, 0, 0, 0);
  xcb_free_gc(c_, gc);
  Sync();
}

void Client::OwnSelection(const std::string& name) {
  // A window never mapped is enough to own a selection. Ownership ends with the window, at the
  // latest when this client disconnects.
  xcb_window_t w = MakeWindow(RECT{-10, -10, -9, -9}, 0, false);
  xcb_set_selection_owner(c_, w, Atom(name), XCB_CURRENT_TIME);
  Sync();
}

void Client::HideCursor() {
  // XFixes wants the version agreed before other requests, and hiding the cursor came with version
  // 4.
  Reply<xcb_xfixes_query_version_reply_t> version(
      xcb_xfixes_query_version_reply(c_, xcb_xfixes_query_version(c_, 4, 0), nullptr));
  xcb_xfixes_hide_cursor(c_, Root());
  Sync();
}

win::Image Client::ReadScreen(const RECT& area) {
  Sync();
  return ReadFramebuffer(g_framebuffer, area);
}

std::vector<xcb_window_t> Client::Children(xcb_window_t w) {
  Reply<xcb_query_tree_reply_t> r(xcb_query_tree_reply(c_, xcb_query_tree(c_, w), nullptr));
  if (!r) return {};
  xcb_window_t* k = xcb_query_tree_children(r.get());
  return std::vector<xcb_window_t>(k, k + xcb_query_tree_children_length(r.get()));
}

// Viewable means that the window and all its ancestors are mapped. A window already destroyed
// gives no reply and so false.
bool Client::Viewable(xcb_window_t w) {
  Reply<xcb_get_window_attributes_reply_t> r(
      xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr));
  return r && r->map_state == XCB_MAP_STATE_VIEWABLE;
}

// The position is relative to the parent and the size includes both borders: 100 wide with a
// border of 2 spans 104.
RECT Client::Geometry(xcb_window_t w) {
  Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr));
  if (!g) return RECT{};
  return RECT{g->x, g->y, g->x + g->width + 2 * g->border_width, g->y + g->height + 2 * g->border_width};
}

// A missing property or one of another type also gives 0, the same as a stored 0.
std::uint32_t Client::Cardinal(xcb_window_t w, const std::string& property) {
  Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
      c_, xcb_get_property(c_, 0, w, Atom(property), XCB_ATOM_CARDINAL, 0, 1), nullptr));
  if (!r || xcb_get_property_value_length(r.get()) < 4) return 0;
  return *static_cast<std::uint32_t*>(xcb_get_property_value(r.get()));
}

// The length 256 counts 4-byte units, so at most 1024 bytes are read.
std::string Client::Text(xcb_window_t w, const std::string& property) {
  Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
      c_, xcb_get_property(c_, 0, w, Atom(property), XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr));
  if (!r) return "";
  return std::string(static_cast<char*>(xcb_get_property_value(r.get())),
                     xcb_get_property_value_length(r.get()));
}

// Looks only at direct children of the root, so a window put inside a window manager's frame is
// not found. One that vanishes midway fails a query and is skipped.
xcb_window_t Client::WindowOf(pid_t pid, const std::string& name) {
  for (xcb_window_t w : Children(Root()))
    if (Viewable(w) && Cardinal(w, "_NET_WM_PID") == std::uint32_t(pid) && Text(w, "_NET_WM_NAME") == name)
      return w;
  return XCB_NONE;
}

// Button events act where the pointer is, so the motion goes first. Repeated clicks follow without
// a pause, so 2 makes a double click.
void Client::Click(int x, int y, int times) {
  xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, Root(), x, y, 0);
  for (int i = 0; i < times; ++i) {
    xcb_test_fake_input(c_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  }
  Sync();
}

void Client::Key(xcb_keycode_t code) {
  xcb_test_fake_input(c_, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  xcb_test_fake_input(c_, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  Sync();
}

// The reply lists keysyms_per_keycode symbols for each key in turn. With 7 per key and min_keycode
// 8, index 324 is keycode 8 + 46 = 54. The column is lost, so a shifted symbol gives its key
// without Shift.
xcb_keycode_t Client::Keycode(std::uint32_t keysym) {
  const xcb_setup_t* setup = xcb_get_setup(c_);
  int count = setup->max_keycode - setup->min_keycode + 1;
  Reply<xcb_get_keyboard_mapping_reply_t> r(xcb_get_keyboard_mapping_reply(
      c_, xcb_get_keyboard_mapping(c_, setup->min_keycode, count), nullptr));
  if (!r) return 0;
  xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(r.get());
  for (int i = 0; i < count * r->keysyms_per_keycode; ++i)
    if (syms[i] == keysym) return xcb_keycode_t(setup->min_keycode + i / r->keysyms_per_keycode);
  return 0;
}

// The server handles a connection's requests in order, so this reply shows that all earlier ones
// are done. Other programs may still have to react; use WaitFor for them.
void Client::Sync() {
  std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
}

bool CloseFromTheIconsMenu(Client& client, Program& program, POINT title) {
  client.Click(title.x, title.y);
  // The menu is a new window of the program, named unlike the icon.
  auto menuShown = [&] {
    for (xcb_window_t w : client.Children(client.Root()))
      if (client.Viewable(w) && client.Cardinal(w, "_NET_WM_PID") == std::uint32_t(program.Pid()) &&
          client.Text(w, "_NET_WM_NAME") != "Fennimaw")
        return true;
    return false;
  };
  if (!WaitFor(menuShown)) return false;
  // True is returned even if the menu outlasts all three tries, so the caller still has to check
  // that the program ended.
  for (int tries = 0; tries < 3; ++tries) {
    client.Key(client.Keycode('c'));
    if (WaitFor([&] { return !program.Alive() || !menuShown(); }, std::chrono::seconds(3))) break;
  }
  return true;
}

std::string Binary() {
  const char* b = std::getenv("FENNIMAW_BINARY");
  return b ? b : "fennimaw";
}

std::string MissingKeys(const std::string& ini, const std::string& pattern) {
  std::string missing;
  if (ini.find("Pattern=" + pattern) == std::string::npos) missing += " Pattern=" + pattern;
  for (int i = 0; i < 16; ++i) {
    char key[32];
    std::snprintf(key, sizeof key, "CustomColor%02d=", i);
    const std::size_t at = ini.find(key);
    // "CustomColor00=" is 14 characters long, so the value starts at at + 14, and "255 255 255"
    // takes 11.
    if (at == std::string::npos || ini.compare(at + 14, 11, "255 255 255") != 0) {
      missing += " " + std::string(key);
    }
  }
  return missing;
}

}  // namespace xtest
