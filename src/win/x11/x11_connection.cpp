// The connection opened: the screen and its visual, the atoms and the extensions asked for
// together, so that all of start-up's questions share one round trip.
#include "win/x11/x11_connection.h"

#include <xcb/randr.h>
#include <xcb/screensaver.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <string>

#include <sys/socket.h>

namespace win::x11 {

namespace {

// The strings stand in the order of the Atom enum, and position is the only link between the two:
// atoms[i] receives the atom for names[i], so a name added, removed or moved here needs the same
// change in the enum. A name too few still compiles and leaves an empty string at the end. x.c and
// x.screenNumber must be set first; on screen 0 the first name becomes "_NET_WM_CM_S0".
void InternAll(Connection& x) {
  const std::string names[AtomCount] = {"_NET_WM_CM_S" + std::to_string(x.screenNumber),
                                        "_NET_WM_WINDOW_TYPE",
                                        "_NET_WM_WINDOW_TYPE_DESKTOP",
                                        "_GTK_FRAME_EXTENTS",
                                        "__SWM_VROOT",
                                        "_XROOTPMAP_ID",
                                        "_FENNIMAW_S" + std::to_string(x.screenNumber),
                                        "_NET_WM_STATE",
                                        "_NET_WM_STATE_BELOW",
                                        "_NET_WM_STATE_SKIP_TASKBAR",
                                        "_NET_WM_STATE_SKIP_PAGER",
                                        "_NET_WM_STATE_STICKY",
                                        "_NET_WM_NAME",
                                        "UTF8_STRING",
                                        "WM_STATE",
                                        "ESETROOT_PMAP_ID",
                                        "_NET_CLIENT_LIST_STACKING",
                                        "_NET_FRAME_EXTENTS",
                                        "_NET_SUPPORTING_WM_CHECK",
                                        "_NET_WM_SYNC_REQUEST_COUNTER",
                                        "_NET_WM_FRAME_DRAWN",
                                        "_NET_WORKAREA",
                                        "_NET_CURRENT_DESKTOP",
                                        "_NET_WM_STRUT_PARTIAL",
                                        "_NET_WM_STRUT",
                                        "_NET_SUPPORTED",
                                        "_NET_WM_USER_TIME",
                                        "_XSETROOT_ID"};
  xcb_intern_atom_cookie_t cookies[AtomCount];
  // All requests go out before the first reply is read; sending and waiting in one loop would cost
  // a round trip for each atom. The 0 is only_if_exists, so the server creates a name it does not
  // know yet.
  for (int i = 0; i < AtomCount; ++i)
    cookies[i] = xcb_intern_atom(x.c, 0, names[i].size(), names[i].c_str());
  for (int i = 0; i < AtomCount; ++i) {
    Reply<xcb_intern_atom_reply_t> r(Await(x, xcb_intern_atom_reply, cookies[i]));
    // A failed request leaves XCB_NONE for that atom alone, and start-up goes on.
    x.atoms[i] = r ? r->atom : XCB_NONE;
  }
}

}  // namespace

bool OpenConnection(Connection& x, std::string& why) {
  int screenNumber = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
  // Owned before the error check, because xcb_connect hands back a connection object even when it
  // fails, and that too must be released with xcb_disconnect.
  x.owner.reset(c);
  if (!c || xcb_connection_has_error(c)) {
    const char* display = std::getenv("DISPLAY");
    why = display && *display ? "cannot open the X display '" + std::string(display) + "'"
                              : "no X display (DISPLAY is not set)";
    return false;
  }
  x.c = c;
  // Room for a whole Step's requests in the socket (Nyoro's band is 240 KB): where it fills,
  // xcb sleeps until the server has read, one more wake-up a Step. The kernel caps the size
  // asked for at what it allows.
  int sendBuffer = 1 << 20;
  // The result is not checked: if the call fails, the socket keeps the buffer it had.
  setsockopt(xcb_get_file_descriptor(c), SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
  x.screenNumber = screenNumber;
  const xcb_setup_t* setup = xcb_get_setup(c);
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
  // Stops early when the screens run out: with one screen and screenNumber 1, rem drops from 1 to
  // 0 and the test below reports it.
  for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) {
    why = "the X display has no screen " + std::to_string(screenNumber);
    return false;
  }
  x.screen = it.data;
  x.root = x.screen->root;
  x.format.msbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
  // Bits per pixel can differ from the depth (depth 24 is commonly stored in 32 bits), so they are
  // looked up by the root's depth. Without a match the defaults of PixelFormat stay.
  for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
    if (f.data->depth == x.screen->root_depth) {
      x.format.bitsPerPixel = f.data->bits_per_pixel;
      x.format.scanlinePad = f.data->scanline_pad;
    }
  for (auto d = xcb_screen_allowed_depths_iterator(x.screen); d.rem; xcb_depth_next(&d))
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
      if (v.data->visual_id == x.screen->root_visual) {
        x.format.redMask = v.data->red_mask;
        x.format.greenMask = v.data->green_mask;
        x.format.blueMask = v.data->blue_mask;
        x.format.trueColor = v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR;
        x.format.colormapEntries = v.data->colormap_entries;
      }
  // Asked before the atoms, so that all of start-up's questions share one round trip.
  xcb_prefetch_maximum_request_length(c);
  xcb_prefetch_extension_data(c, &xcb_screensaver_id);
  xcb_prefetch_extension_data(c, &xcb_xfixes_id);
  xcb_prefetch_extension_data(c, &xcb_randr_id);
  xcb_prefetch_extension_data(c, &xcb_input_id);
  const char* noShm = std::getenv("FENNIMAW_X11_NO_SHM");
  // Any non-empty value turns shared memory off, even "0"; unset or empty leaves it wanted.
  const bool shmWanted = !noShm || !*noShm;
  if (shmWanted) xcb_prefetch_extension_data(c, &xcb_shm_id);
  InternAll(x);
  // xcb gives the length in units of four bytes: 65535 becomes 262140 bytes.
  x.maxRequestBytes = std::size_t(xcb_get_maximum_request_length(c)) * 4;
  const xcb_query_extension_reply_t* saver = xcb_get_extension_data(c, &xcb_screensaver_id);
  x.hasScreenSaver = saver && saver->present;
  // These replies don't pass through Await, so they are counted by hand: the request length and
  // the screen saver query here, three more extensions below.
  x.counts.replies += 2;
  const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
  const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
  const xcb_query_extension_reply_t* xinput = xcb_get_extension_data(c, &xcb_input_id);
  x.counts.replies += 3;
  if (shmWanted) {
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
    x.hasShm = shm && shm->present;
    ++x.counts.replies;
  }
  xcb_xfixes_query_version_cookie_t xfixesVersion{};
  xcb_input_xi_query_version_cookie_t xinputVersion{};
  // The version queries are sent together before any is awaited. Each is awaited under the same
  // condition it was sent under, so an empty cookie is never waited on.
  if (xinput && xinput->present) xinputVersion = xcb_input_xi_query_version(c, 2, 2);
  xcb_randr_query_version_cookie_t randrVersion{};
  if (xfixes && xfixes->present) xfixesVersion = xcb_xfixes_query_version(c, 2, 0);
  if (randr && randr->present) randrVersion = xcb_randr_query_version(c, 1, 5);
  if (xfixes && xfixes->present) {
    Reply<xcb_xfixes_query_version_reply_t> v(
        Await(x, xcb_xfixes_query_version_reply, xfixesVersion));
    x.hasXfixes = v && v->major_version >= 2;
    x.xfixesEvent = xfixes->first_event;
  }
  if (randr && randr->present) {
    Reply<xcb_randr_query_version_reply_t> v(Await(x, xcb_randr_query_version_reply, randrVersion));
    x.hasRandr = v != nullptr;
    // Version 1.4 fails this test; 1.5 and 2.0 pass.
    x.hasRandrMonitors = v && (v->major_version > 1 || v->minor_version >= 5);
    x.randrEvent = randr->first_event;
  }
  if (xinput && xinput->present) {
    Reply<xcb_input_xi_query_version_reply_t> v(
        Await(x, xcb_input_xi_query_version_reply, xinputVersion));
    x.hasRawMotion = v && (v->major_version > 2 || (v->major_version == 2 && v->minor_version >= 1));
    // XInput 2 events arrive as generic events marked with the extension's major opcode, so this
    // is kept instead of a first event number.
    x.xinputOpcode = xinput->major_opcode;
  }
  return true;
}

xcb_window_t WindowProperty(const Connection& x, xcb_window_t w, xcb_atom_t atom, xcb_atom_t type) {
  // The length 1 counts 32-bit units, enough for one window id. Waits for the reply; to ask
  // several at once, send the requests first and pass each cookie to WindowOf.
  return WindowOf(x, xcb_get_property(x.c, 0, w, atom, type, 0, 1));
}

xcb_window_t WindowOf(const Connection& x, xcb_get_property_cookie_t cookie) {
  Reply<xcb_get_property_reply_t> r(Await(x, xcb_get_property_reply, cookie));
  // A missing property or one of another type comes back with no value bytes, so the length test
  // rejects both before the value is read.
  if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) < 4) return XCB_NONE;
  return *static_cast<xcb_window_t*>(xcb_get_property_value(r.get()));
}

}  // namespace win::x11
