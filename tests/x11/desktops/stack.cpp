// The desktops of the tests: a table of stacks and the waits that tell each part has taken over.
#include "stack.h"

#include "win/headless/headless.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <ostream>

#include <unistd.h>
#include <filesystem>
#include <fstream>

namespace desktops {

namespace {

// One panel at the bottom of the screen, a task list in it, as Xfce's own start offers.
constexpr const char* kXfcePanel = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=10;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="30"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="tasklist"/>
  </property>
</channel>
)";

// awesome's own configuration with the theme's wallpaper left out.
std::string AwesomeWithoutWallpaper() {
  std::ifstream in("/etc/xdg/awesome/rc.lua");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string set = "gears.wallpaper.maximized(wallpaper, s, true)";
  if (std::size_t at = text.find(set); at != std::string::npos) text.replace(at, set.size(), "");
  return text;
}

}  // namespace

const std::vector<StackRecipe>& Stacks() {
  // openbox keeps minimise for every window ("don't let Motif hints kill any buttons"), and
  // kwin for a dialog transient for a window it does not manage; mutter refuses to minimise.
  static const std::vector<StackRecipe> stacks = [] {
    std::vector<StackRecipe> v(7);
    v[0].name = "bare";
    v[1].name = "openbox_picom";
    v[1].wm = {"openbox"};
    v[1].compositor = {"picom", "--backend", "xrender"};
    v[1].composited = true;
    v[2].name = "xfce";
    v[2].wm = {"xfwm4", "--compositor=on"};
    v[2].shell = {"xfdesktop"};
    v[2].composited = v[2].dbus = v[2].honoursNoMinimise = v[2].shellPublishes = true;
    v[2].minimisesTransients = false;
    v[3].name = "lxde";
    v[3].wm = {"openbox"};
    v[3].shell = {"pcmanfm", "--desktop"};
    v[3].publishedWallpaper = false;
    v[4].name = "twm_picom";
    v[4].wm = {"twm"};
    v[4].compositor = {"picom", "--backend", "xrender"};
    v[4].composited = true;
    v[5].name = "gnome_mutter";
    v[5].wm = {"mutter", "--x11", "--replace", "--sm-disable"};
    v[5].composited = v[5].dbus = v[5].optional = v[5].honoursNoMinimise = true;
    v[5].minimisesOnRequest = v[5].minimisesTransients = v[5].publishedWallpaper = false;
    v[6].name = "kde_kwin";
    v[6].wm = {"kwin_x11", "--replace"};
    v[6].composited = v[6].dbus = v[6].optional = v[6].standInShell = true;
    v[6].publishedWallpaper = false;
    v.resize(13);
    // marco composites when told; caja draws the desktop's picture in a window of its own.
    v[7].name = "mate_marco";
    v[7].wm = {"marco", "--composite", "--replace", "--sm-disable"};
    v[7].shell = {"caja", "-n", "--force-desktop"};
    v[7].composited = v[7].dbus = v[7].honoursNoMinimise = v[7].shellPublishes = true;
    // caja draws its icons a while after its picture, with nothing to wait for: none. Its
    // settings from a key file (dconf's database and its runtime file would be one file in
    // the test's home).
    v[7].env = {{"GSETTINGS_BACKEND", "keyfile"}};
    v[7].configs = {{"glib-2.0/settings/keyfile",
                     "[org/mate/caja/desktop]\ncomputer-icon-visible=false\nhome-icon-visible=false\n"
                     "trash-icon-visible=false\nnetwork-icon-visible=false\nvolumes-visible=false\n"}};
    v[8].name = "cinnamon_muffin";
    v[8].wm = {"muffin", "--x11", "--replace", "--sm-disable"};
    // nemo-desktop shows no window on Xvfb here: muffin alone paints the desktop.
    v[8].composited = v[8].dbus = v[8].honoursNoMinimise = true;
    v[8].publishedWallpaper = false;
    v[8].minimisesOnRequest = v[8].minimisesTransients = false;
    // i3 tiles the terminal, with gaps that leave the desktop open round it, or floats it;
    // its bar takes the bottom edge and no _NET_WORKAREA says so.
    const std::string i3 = "# i3 config file (v4)\nfont pango:monospace 10\ndefault_border normal\nbar {\n  position bottom\n}\n";
    v[9].name = "i3_tiled";
    v[9].wm = {"i3"};
    v[9].configs = {{"i3/config", i3 + "gaps top 40\ngaps left 440\ngaps right 40\ngaps bottom 260\n"}};
    v[9].docked = true;
    v[9].minimisesOnRequest = false;  // i3 has no minimised state
    v[10].name = "i3_floating";
    v[10].wm = {"i3"};
    v[10].configs = {{"i3/config", i3 + "for_window [class=\".*\"] floating enable\n"}};
    v[10].docked = true;
    v[10].minimisesOnRequest = false;
    // awesome as installed (floating, title bars, a bar at the top), but leaving the
    // wallpaper the test set: its theme's is mostly black, where Quix's black line hides.
    v[11].name = "awesome";
    v[11].wm = {"awesome"};
    v[11].docked = true;
    v[11].configs = {{"awesome/rc.lua", AwesomeWithoutWallpaper()}};
    v[12] = v[2];
    v[12].name = "xfce_panel";
    v[12].panel = {"xfce4-panel"};
    v[12].docked = true;
    v[12].configs = {{"xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml", kXfcePanel}};
    return v;
  }();
  return stacks;
}

void PrintTo(const StackRecipe& recipe, std::ostream* out) { *out << recipe.name; }

// Points into the static table, so the caller must not free it; an unknown name gives nullptr.
const StackRecipe* FindStack(const std::string& name) {
  for (const StackRecipe& s : Stacks())
    if (s.name == name) return &s;
  return nullptr;
}

// Walks the tree breadth first, so a parent comes before its children. The root itself is not in
// the result.
std::vector<xcb_window_t> AllWindows(xtest::Client& client) {
  std::vector<xcb_window_t> all;
  std::vector<xcb_window_t> level{client.Root()};
  while (!level.empty()) {
    // One level of the tree per round of pipelined queries.
    std::vector<xcb_query_tree_cookie_t> cookies;
    // Sending a whole level's requests before reading the first reply costs about one round trip
    // per level instead of one per window.
    for (xcb_window_t w : level) cookies.push_back(xcb_query_tree(client.c(), w));
    std::vector<xcb_window_t> next;
    for (xcb_query_tree_cookie_t cookie : cookies) {
      xtest::Reply<xcb_query_tree_reply_t> r(xcb_query_tree_reply(client.c(), cookie, nullptr));
      // A window may be destroyed between being listed and being queried; its reply is then null
      // and its subtree is left out.
      if (!r) continue;
      xcb_window_t* k = xcb_query_tree_children(r.get());
      next.insert(next.end(), k, k + xcb_query_tree_children_length(r.get()));
    }
    // The copy has to come before the move below, which empties next.
    all.insert(all.end(), next.begin(), next.end());
    level = std::move(next);
  }
  return all;
}

// The outer rectangle in root coordinates, border included, or an empty RECT if either request
// fails, for instance because the window has gone.
RECT ScreenRectOf(xtest::Client& client, xcb_window_t w) {
  xtest::Reply<xcb_get_geometry_reply_t> geo(
      xcb_get_geometry_reply(client.c(), xcb_get_geometry(client.c(), w), nullptr));
  xtest::Reply<xcb_translate_coordinates_reply_t> t(xcb_translate_coordinates_reply(
      client.c(), xcb_translate_coordinates(client.c(), w, client.Root(), 0, 0), nullptr));
  if (!geo || !t) return RECT{};
  int b = geo->border_width;
  // The translated point is the origin inside the border, hence the subtraction. With a border of
  // 2, an origin at (100, 50) and a size of 200x100 the result is {98, 48, 302, 152}.
  return RECT{t->dst_x - b, t->dst_y - b, t->dst_x + geo->width + b, t->dst_y + geo->height + b};
}

// Takes the first match in AllWindows order that has the process id, the exact title, a viewable
// state and at least minWidth; XCB_NONE if there is none.
xcb_window_t FindShown(xtest::Client& client, pid_t pid, const std::string& name, int minWidth) {
  for (xcb_window_t w : AllWindows(client)) {
    if (client.Cardinal(w, "_NET_WM_PID") != std::uint32_t(pid)) continue;
    if (client.Text(w, "_NET_WM_NAME") != name || !client.Viewable(w)) continue;
    RECT r = client.Geometry(w);
    if (r.right - r.left >= minWidth) return w;
  }
  return XCB_NONE;
}

// XCB_NONE stands both for a failed request and for a selection nobody owns, so callers can simply
// poll it.
xcb_window_t CompositorOwner(xtest::Client& client) {
  xtest::Reply<xcb_get_selection_owner_reply_t> r(xcb_get_selection_owner_reply(
      client.c(), xcb_get_selection_owner(client.c(), client.Atom("_NET_WM_CM_S0")), nullptr));
  return r ? r->owner : XCB_NONE;
}

// Follows the pixmap id stored on the root window and reads that pixmap back. An empty image means
// there was nothing usable to read, which callers detect by its width.
win::Image PublishedWallpaper(xtest::Client& client, int width, int height) {
  xcb_connection_t* c = client.c();
  xtest::Reply<xcb_get_property_reply_t> p(xcb_get_property_reply(
      c, xcb_get_property(c, 0, client.Root(), client.Atom("_XROOTPMAP_ID"), XCB_ATOM_PIXMAP, 0, 1), nullptr));
  // A missing property, or one of another type than PIXMAP, comes back with no value bytes.
  if (!p || xcb_get_property_value_length(p.get()) < 4) return {};
  xcb_pixmap_t pixmap = *static_cast<xcb_pixmap_t*>(xcb_get_property_value(p.get()));
  xtest::Reply<xcb_get_image_reply_t> img(xcb_get_image_reply(
      c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, 0, width, height, ~0u), nullptr));
  // The server refuses to read beyond the pixmap's edges, so a pixmap smaller than width x height
  // ends here too. The length check insists on 4 bytes per pixel before the loop reads them.
  if (!img || xcb_get_image_data_length(img.get()) < width * height * 4) return {};
  const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(img.get()));
  win::Image out(width, height);
  // The top byte of a pixel carries no colour, so it is forced to opaque to let images be compared
  // whole: 0x003A6EA5 becomes 0xFF3A6EA5.
  for (int i = 0; i < width * height; ++i) out.pixels[i] = 0xFF000000u | (data[i] & 0xFFFFFF);
  return out;
}

// Reads at most 64 atoms. A missing property, or one that does not hold atoms, gives an empty
// list.
std::vector<std::string> AtomNames(xtest::Client& client, xcb_window_t w, const std::string& property) {
  xcb_connection_t* c = client.c();
  xtest::Reply<xcb_get_property_reply_t> p(xcb_get_property_reply(
      c, xcb_get_property(c, 0, w, client.Atom(property), XCB_ATOM_ATOM, 0, 64), nullptr));
  std::vector<std::string> names;
  if (!p) return names;
  const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(p.get()));
  int n = xcb_get_property_value_length(p.get()) / 4;
  for (int i = 0; i < n; ++i) {
    xtest::Reply<xcb_get_atom_name_reply_t> a(
        xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atoms[i]), nullptr));
    if (a) names.emplace_back(xcb_get_atom_name_name(a.get()), xcb_get_atom_name_name_length(a.get()));
  }
  return names;
}

namespace {

xcb_window_t FindByName(xtest::Client& client, const std::string& name) {
  for (xcb_window_t w : AllWindows(client))
    if (client.Text(w, "WM_NAME") == name && client.Viewable(w)) return w;
  return XCB_NONE;
}

// The window may reach beyond the screen's edges but must not leave any of them uncovered; the
// type alone is not enough.
bool IsFullScreenDesktopWindow(xtest::Client& client, xcb_window_t w) {
  if (!client.Viewable(w)) return false;
  std::vector<std::string> types = AtomNames(client, w, "_NET_WM_WINDOW_TYPE");
  if (std::find(types.begin(), types.end(), "_NET_WM_WINDOW_TYPE_DESKTOP") == types.end()) return false;
  RECT r = ScreenRectOf(client, w);
  return r.left <= 0 && r.top <= 0 && r.right >= client.Screen()->width_in_pixels &&
         r.bottom >= client.Screen()->height_in_pixels;
}

// The desktops' settings: pcmanfm shows the wallpaper (its default is plain black).
void WriteShellSettings(const std::string& home, const win::Image& wallpaper) {
  namespace fs = std::filesystem;
  // A variable that is set but empty counts as unset, and the settings then go under home.
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string dir = std::string(config && *config ? config : (home + "/.config").c_str()) + "/pcmanfm/default";
  fs::create_directories(dir);
  std::string picture = home + "/wallpaper.png";
  win::headless::WritePng(wallpaper, picture);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the constructor starts any program that reads it.
  std::ofstream(dir + "/desktop-items-0.conf")
      << "[*]\nwallpaper_mode=center\nwallpaper_common=1\nwallpaper=" << picture
      << "\ndesktop_bg=#3a6ea5\ndesktop_fg=#ffffff\ndesktop_shadow=#000000\n"
         "show_wm_menu=0\nshow_documents=0\nshow_trash=0\nshow_mounts=0\n";
  // twm as installed, but placing new windows itself: by default it waits, with the server
  // grabbed, for a click that places the window (picom's own window starts it).
  std::ifstream system("/etc/X11/twm/system.twmrc");
  std::ofstream twmrc(home + "/.twmrc");
  twmrc << system.rdbuf() << "\nRandomPlacement\n";
}

}  // namespace

Stack::Stack(const StackRecipe& recipe, xtest::Client& client, const std::string& home, const win::Image& wallpaper)
    : recipe_(recipe), client_(client) {
  WriteShellSettings(home, wallpaper);
  for (const auto& [path, text] : recipe.configs) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path file = std::filesystem::path(config && *config ? config : home + "/.config") / path;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }
  if (recipe.publishedWallpaper) client_.SetRootBackground(wallpaper);
  if (recipe.dbus) {
    std::string address = "unix:path=" + home + "/session-bus";
    bus_ = std::make_unique<Helper>(std::vector<std::string>{
        "dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address});
    if (!xtest::WaitFor([&] { return std::filesystem::exists(home + "/session-bus") || !bus_->Alive(); }) ||
        !bus_->Alive()) {
      Fail("dbus-daemon did not start a session bus");
      return;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  }
  for (const auto& [name, value] : recipe.env) setenv(name.c_str(), value.c_str(), 1);
  // The terminal is there before the window manager, which frames what it finds at its
  // start: no race between its start-up and a new window's map request.
  term_ = std::make_unique<Helper>(std::vector<std::string>{
      "xterm", "-geometry", "40x10+" + std::to_string(kTerminalX) + "+" + std::to_string(kTerminalY),
      "-title", "terminal", "-bg", "#283848", "-fg", "#e0e0a0"});
  if (!xtest::WaitFor([&] { return (terminal_ = FindByName(client_, "terminal")) != XCB_NONE || !term_->Alive(); }) ||
      terminal_ == XCB_NONE) {
    Fail("xterm did not show its window");
    return;
  }
  if (!recipe.wm.empty()) {
    wm_ = std::make_unique<Helper>(recipe.wm);
    if (!xtest::WaitFor([&] {
          return (TopLevelOf(client_, terminal_) != terminal_ && client_.Viewable(terminal_)) || !wm_->Alive();
        }) || !wm_->Alive()) {
      Fail(recipe.wm[0] + (wm_->Alive() ? " ran but did not frame the terminal" : " exited at start"));
      return;
    }
    // A window manager that publishes frame extents does so once it has decorated the window.
    std::vector<std::string> supported = AtomNames(client_, client_.Root(), "_NET_SUPPORTED");
    if (std::find(supported.begin(), supported.end(), "_NET_FRAME_EXTENTS") != supported.end() &&
        !xtest::WaitFor([&] { return TerminalFrame().top < ScreenRectOf(client_, terminal_).top; })) {
      Fail(recipe.wm[0] + " gave the terminal no caption (_NET_FRAME_EXTENTS top 0)");
      return;
    }
  }
  if (!recipe.compositor.empty()) compositor_ = std::make_unique<Helper>(recipe.compositor);
  if (recipe.composited &&
      !xtest::WaitFor([&] { return CompositorOwner(client_) != XCB_NONE || (compositor_ && !compositor_->Alive()); })) {
    Fail((recipe.compositor.empty() ? recipe.wm[0] : recipe.compositor[0]) +
         " ran but never owned _NET_WM_CM_S0 (no compositing on this X server)");
    return;
  }
  if (compositor_ && !compositor_->Alive()) {
    Fail(recipe.compositor[0] + " exited at start");
    return;
  }
  // The screen shows the terminal as the window manager or the compositor paints it: its
  // first picture of the whole desktop is there.
  if (!xtest::WaitFor([&] {
        RECT r = ScreenRectOf(client_, terminal_);
        win::Image px = client_.ReadScreen(RECT{r.left + 8, r.bottom - 8, r.left + 9, r.bottom - 7});
        return px.width == 1 && (px.At(0, 0) & 0xFFFFFF) == 0x283848;
      })) {
    Fail("the screen never showed the terminal");
    return;
  }
  // A panel before the shell, which lays its icons out in the work area the panel leaves.
  if (!recipe.panel.empty()) panel_ = std::make_unique<Helper>(recipe.panel);
  if (recipe.docked && !xtest::WaitFor([&] {
        for (xcb_window_t w : AllWindows(client_)) {
          if (!client_.Viewable(w)) continue;
          std::vector<std::string> types = AtomNames(client_, w, "_NET_WM_WINDOW_TYPE");
          if (std::find(types.begin(), types.end(), "_NET_WM_WINDOW_TYPE_DOCK") == types.end()) continue;
          // Drawn: its middle is no longer the wallpaper.
          RECT r = ScreenRectOf(client_, w);
          POINT mid{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
          win::Image px = client_.ReadScreen(RECT{mid.x, mid.y, mid.x + 1, mid.y + 1});
          if (px.width == 1 && (px.At(0, 0) & 0xFFFFFF) != (wallpaper.At(mid.x, mid.y) & 0xFFFFFF)) return true;
        }
        return panel_ && !panel_->Alive();
      })) {
    Fail((recipe.panel.empty() ? recipe.wm[0] : recipe.panel[0]) + " showed no dock window");
    return;
  }
  if (!recipe.shell.empty()) {
    shell_ = std::make_unique<Helper>(recipe.shell);
    xcb_window_t shown = XCB_NONE;
    if (!xtest::WaitFor([&] {
          for (xcb_window_t w : AllWindows(client_))
            if (IsFullScreenDesktopWindow(client_, w)) shown = w;
          return shown != XCB_NONE || !shell_->Alive();
        }) || shown == XCB_NONE) {
      Fail(recipe.shell[0] + " did not show a desktop window over the whole screen");
      return;
    }
    // Its own picture is up: published, and on the screen where no window is.
    if (recipe.shellPublishes && !xtest::WaitFor([&] {
          win::Image published = PublishedWallpaper(client_, wallpaper.width, wallpaper.height);
          if (published.width != wallpaper.width || published.pixels == wallpaper.pixels) return false;
          win::Image row = client_.ReadScreen(RECT{0, 400, 300, 401});
          for (int x = 0; x < 300; ++x)
            if ((row.At(x, 0) | 0xFF000000u) != published.At(x, 400)) return false;
          return true;
        })) {
      Fail(recipe.shell[0] + " never showed a wallpaper of its own");
      return;
    }
  }
  if (recipe.standInShell) {
    xcb_connection_t* c = client_.c();
    xcb_screen_t* screen = client_.Screen();
    xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, screen->root_depth, pixmap, screen->root, wallpaper.width, wallpaper.height);
    xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, 0, nullptr);
    for (int y = 0; y < wallpaper.height; ++y)
      xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, wallpaper.width, 1, 0, y, 0, screen->root_depth,
                    wallpaper.width * 4, reinterpret_cast<const std::uint8_t*>(&wallpaper.pixels[std::size_t(y) * wallpaper.width]));
    xcb_free_gc(c, gc);
    // Managed, as a shell's window is: the window manager keeps it below every other.
    standIn_ = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, standIn_, screen->root, 0, 0, wallpaper.width, wallpaper.height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXMAP, &pixmap);
    xcb_free_pixmap(c, pixmap);
    client_.SetAtoms(standIn_, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DESKTOP"});
    client_.Map(standIn_);
    if (!xtest::WaitFor([&] {
          win::Image row = client_.ReadScreen(RECT{0, 400, 300, 401});
          for (int x = 0; x < 300; ++x)
            if ((row.At(x, 0) | 0xFF000000u) != (wallpaper.At(x, 400) | 0xFF000000u)) return false;
          return IsFullScreenDesktopWindow(client_, standIn_);
        })) {
      Fail("the desktop window standing in for the shell never showed");
      return;
    }
  }
}

namespace {

// The processes our session bus started for the desktop (xfconfd, say): they carry its
// address and write their settings into the test's home as they end.
std::vector<pid_t> StartedOnBus(const std::string& address) {
  std::vector<pid_t> found;
  const std::string wanted = "DBUS_SESSION_BUS_ADDRESS=" + address;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    // Names that are not numbers, such as "self" or "meminfo", turn into 0 and are skipped.
    pid_t pid = std::atoi(entry.path().filename().c_str());
    if (pid <= 0 || pid == getpid()) continue;
    std::ifstream environ(entry.path() / "environ", std::ios::binary);
    std::string var;
    // Entries in environ end in a NUL byte. The whole entry must match, so a longer address with
    // the same beginning does not count. A process that has gone or may not be read yields no
    // entries.
    while (std::getline(environ, var, '\0'))
      if (var == wanted) {
        found.push_back(pid);
        break;
      }
  }
  return found;
}

}  // namespace

Stack::~Stack() {
  if (standIn_ != XCB_NONE) client_.Destroy(standIn_);
  for (const auto& [name, value] : recipe_.env) unsetenv(name.c_str());
  panel_.reset();
  shell_.reset();
  compositor_.reset();
  wm_.reset();
  term_.reset();
  if (!bus_) return;
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  std::vector<pid_t> activated = address ? StartedOnBus(address) : std::vector<pid_t>{};
  for (pid_t pid : activated) kill(pid, SIGTERM);
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  bus_.reset();
  xtest::WaitFor([&] {
    return std::none_of(activated.begin(), activated.end(), [](pid_t pid) { return kill(pid, 0) == 0; });
  });
}

// Prefixes the stack's name, as in "xfce: xterm did not show its window". A second call would
// replace the first message.
bool Stack::Fail(const std::string& why) {
  failure_ = recipe_.name + ": " + why;
  return false;
}

RECT Stack::TerminalFrame() {
  RECT inner = ScreenRectOf(client_, terminal_);
  xcb_connection_t* c = client_.c();
  xtest::Reply<xcb_get_property_reply_t> p(xcb_get_property_reply(
      c, xcb_get_property(c, 0, terminal_, client_.Atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0, 4), nullptr));
  // Four 32-bit values make 16 bytes; any other length falls through to the geometry of the
  // top-level window.
  if (p && xcb_get_property_value_length(p.get()) == 16) {
    const auto* e = static_cast<const std::uint32_t*>(xcb_get_property_value(p.get()));
    // The property's order is left, right, top, bottom, hence the crossed indices. Extents 4, 4,
    // 24, 4 around {100, 100, 500, 300} give {96, 76, 504, 304}.
    return RECT{inner.left - int(e[0]), inner.top - int(e[2]), inner.right + int(e[1]), inner.bottom + int(e[3])};
  }
  return ScreenRectOf(client_, TopLevelOf(client_, terminal_));
}

}  // namespace desktops
