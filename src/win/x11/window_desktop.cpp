// The desktop in a window: an ordinary top-level window that a window manager frames and lets
// the user resize, with the headless desktop's wallpaper as its background so that Drain's
// squares and every erase look as they do on the headless desktop.
// Invariant: the background tile repeats exactly, so a window of any size shows the same
// wallpaper the headless desktop of that size holds.
#include "win/x11/window_desktop.h"

#include "win/drawing/wallpaper.h"

#include <xcb/xcb_ewmh.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace win::x11 {

namespace {

// The wallpaper's period: its tiles repeat every 32 pixels, its diagonal wave every 512 and
// its vertical shading every 192 rows, so 512 x 1536 holds one whole period of each.
constexpr int kTileWidth = 512;
constexpr int kTileHeight = 1536;

// The window manager's atoms, asked for together with WM_DELETE_WINDOW: one round trip.
struct Atoms {
  Atoms(xcb_connection_t* c) {
    static const char kDelete[] = "WM_DELETE_WINDOW";
    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(c, &ewmh);
    xcb_intern_atom_cookie_t del = xcb_intern_atom(c, 0, sizeof kDelete - 1, kDelete);
    known = xcb_ewmh_init_atoms_replies(&ewmh, cookies, nullptr) != 0;
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> r(xcb_intern_atom_reply(c, del, nullptr),
                                                                     &std::free);
    deleteWindow = r ? r->atom : XCB_NONE;
  }
  ~Atoms() {
    if (known) xcb_ewmh_connection_wipe(&ewmh);
  }
  Atoms(const Atoms&) = delete;
  Atoms& operator=(const Atoms&) = delete;
  xcb_ewmh_connection_t ewmh{};
  bool known = false;
  xcb_atom_t deleteWindow = XCB_NONE;
};

// The wallpaper as a pixmap to tile the window's background with; XCB_NONE on a visual whose
// pixels are not 32 bits, where a plain colour serves instead.
xcb_pixmap_t WallpaperTile(xcb_connection_t* c, const xcb_screen_t* screen, xcb_window_t window,
                           int bitsPerPixel, bool msbFirst, std::size_t maxRequestBytes,
                           const std::function<std::uint32_t(std::uint32_t)>& pixel) {
  if (bitsPerPixel != 32) return XCB_NONE;
  xcb_pixmap_t tile = xcb_generate_id(c);
  xcb_create_pixmap(c, screen->root_depth, tile, window, kTileWidth, kTileHeight);
  xcb_gcontext_t gc = xcb_generate_id(c);
  xcb_create_gc(c, gc, tile, 0, nullptr);
  int rowsPerRequest = std::max<int>(1, int((maxRequestBytes - 64) / (kTileWidth * 4)));
  std::vector<std::uint32_t> data;
  for (int top = 0; top < kTileHeight; top += rowsPerRequest) {
    int rows = std::min(rowsPerRequest, kTileHeight - top);
    data.resize(std::size_t(kTileWidth) * rows);
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < kTileWidth; ++x) {
        std::uint32_t v = pixel(WallpaperAt(x, top + y) & 0xFFFFFF);
        if (msbFirst) v = (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
        data[std::size_t(y) * kTileWidth + x] = v;
      }
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, tile, gc, kTileWidth, rows, 0, top, 0,
                  screen->root_depth, data.size() * 4, reinterpret_cast<const std::uint8_t*>(data.data()));
  }
  xcb_free_gc(c, gc);
  return tile;
}

}  // namespace

WindowDesktop CreateWindowDesktop(xcb_connection_t* c, const xcb_screen_t* screen, int width,
                                  int height, int bitsPerPixel, bool msbFirst,
                                  std::size_t maxRequestBytes,
                                  const std::function<std::uint32_t(std::uint32_t)>& pixel) {
  WindowDesktop d;
  Atoms atoms(c);
  d.deleteWindow = atoms.deleteWindow;

  d.window = xcb_generate_id(c);
  // Bit gravity "forget": a resize exposes the whole window, which repaints as the wallpaper.
  std::uint32_t values[] = {pixel(0x008080), XCB_GRAVITY_BIT_FORGET,
                            XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY |
                                XCB_EVENT_MASK_EXPOSURE};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, d.window, screen->root, 0, 0, width, height, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_BIT_GRAVITY | XCB_CW_EVENT_MASK, values);
  if (xcb_pixmap_t tile = WallpaperTile(c, screen, d.window, bitsPerPixel, msbFirst,
                                        maxRequestBytes, pixel)) {
    xcb_change_window_attributes(c, d.window, XCB_CW_BACK_PIXMAP, &tile);
    xcb_free_pixmap(c, tile);  // the window keeps its own reference
  }
  static const char kName[] = "Fennimaw";
  static const char kClass[] = "fennimaw\0Fennimaw";
  xcb_icccm_set_wm_name(c, d.window, XCB_ATOM_STRING, 8, sizeof kName - 1, kName);
  xcb_icccm_set_wm_class(c, d.window, sizeof kClass, kClass);
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) == 0)
    xcb_icccm_set_wm_client_machine(c, d.window, XCB_ATOM_STRING, 8, std::strlen(host), host);
  if (atoms.known) {
    d.protocols = atoms.ewmh.WM_PROTOCOLS;
    xcb_ewmh_set_wm_name(&atoms.ewmh, d.window, sizeof kName - 1, kName);
    xcb_ewmh_set_wm_pid(&atoms.ewmh, d.window, std::uint32_t(getpid()));
    if (d.deleteWindow != XCB_NONE)
      xcb_icccm_set_wm_protocols(c, d.window, d.protocols, 1, &d.deleteWindow);
  }
  xcb_map_window(c, d.window);
  return d;
}

bool IsCloseRequest(const WindowDesktop& d, const xcb_generic_event_t* e) {
  if ((e->response_type & ~0x80) != XCB_CLIENT_MESSAGE) return false;
  auto* ev = reinterpret_cast<const xcb_client_message_event_t*>(e);
  return ev->window == d.window && ev->type == d.protocols && ev->format == 32 &&
         ev->data.data32[0] == d.deleteWindow;
}

}  // namespace win::x11
