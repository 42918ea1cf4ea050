// The X connection and what the server tells once, at the start: the screen, its pixel
// format, the atoms, the extensions. Written only by OpenConnection (x11_connection.cpp); every
// part of the desktop reads it. The counts are the one thing that moves after that, each reply
// read through Await.
#pragma once

#include "win/x11/x11_desktop.h"

#include <xcb/xcb.h>
#include <xcb/xcbext.h>  // xcb_poll_for_reply

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace win::x11 {

struct FreeReply {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

struct Disconnect {
  void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

// The atoms the desktop reads and writes, interned together in one round trip.
enum Atom : int {
  NetWmCm,
  NetWmWindowType,
  NetWmWindowTypeDesktop,
  GtkFrameExtents,
  SwmVroot,
  XRootPmapId,
  Instance,
  NetWmState,
  NetWmStateBelow,
  NetWmStateSkipTaskbar,
  NetWmStateSkipPager,
  NetWmStateSticky,
  NetWmName,
  Utf8String,
  WmState,
  EsetrootPmapId,
  NetClientListStacking,
  NetFrameExtents,
  NetSupportingWmCheck,
  NetWmSyncRequestCounter,
  NetWmFrameDrawn,
  NetWorkarea,
  NetCurrentDesktop,
  NetWmStrutPartial,
  NetWmStrut,
  NetSupported,
  NetWmUserTime,
  XSetrootId,
  AtomCount
};

// How a colour is laid out in a pixel of the screen's visual. A TrueColor pixel is its colour
// through the masks; any other class (PseudoColor, StaticColor, GrayScale, DirectColor) maps
// its pixels to colours through the screen's default colormap, of `colormapEntries` cells.
struct PixelFormat {
  int bitsPerPixel = 32;
  int scanlinePad = 32;
  bool msbFirst = false;
  bool trueColor = true;
  int colormapEntries = 0;
  std::uint32_t redMask = 0xFF0000, greenMask = 0xFF00, blueMask = 0xFF;
};

struct Connection {
  std::unique_ptr<xcb_connection_t, Disconnect> owner;
  xcb_connection_t* c = nullptr;
  xcb_screen_t* screen = nullptr;
  int screenNumber = 0;
  xcb_window_t root = XCB_NONE;
  xcb_atom_t atoms[AtomCount] = {};
  PixelFormat format;
  std::size_t maxRequestBytes = 256 * 1024;
  bool hasScreenSaver = false;
  // XFixes tells of a selection changing hands, RandR of the screen's new size.
  bool hasXfixes = false, hasRandr = false;
  bool hasRandrMonitors = false;  // RandR 1.5
  std::uint8_t xfixesEvent = 0, randrEvent = 0;
  // XInput 2.1 or later: raw motion tells of every move of the pointer, over whatever window,
  // during grabs too (2.0 held it back from all but the grabbing client).
  bool hasRawMotion = false;
  std::uint8_t xinputOpcode = 0;
  // MIT-SHM is there and not turned off by FENNIMAW_X11_NO_SHM: images may go through shared
  // memory, if the server can attach ours (it cannot from another machine).
  bool hasShm = false;
  // A meter beside the connection rather than its state: every reader may count a reply.
  mutable ConnectionCounts counts;
};

// Connects to $DISPLAY and learns the screen, the atoms and the extensions; false with a
// one-line reason when no display can be reached.
bool OpenConnection(Connection& x, std::string& why);

// Every reply goes through here, so the counts see each wait: a reply already read costs
// nothing, one still on its way is a round trip the caller sits through.
template <class R, class Cookie>
R* Await(const Connection& x, R* (*reply)(xcb_connection_t*, Cookie, xcb_generic_error_t**),
         Cookie cookie) {
  ++x.counts.replies;
  void* ready = nullptr;
  xcb_generic_error_t* error = nullptr;
  if (xcb_poll_for_reply(x.c, cookie.sequence, &ready, &error)) {
    std::free(error);
    return static_cast<R*>(ready);
  }
  ++x.counts.blockingWaits;
  return reply(x.c, cookie, nullptr);
}

// The window a WINDOW-typed (or PIXMAP-typed) property holds; XCB_NONE when unset.
xcb_window_t WindowProperty(const Connection& x, xcb_window_t w, xcb_atom_t atom, xcb_atom_t type);
// The same from a request already sent.
xcb_window_t WindowOf(const Connection& x, xcb_get_property_cookie_t cookie);

}  // namespace win::x11
