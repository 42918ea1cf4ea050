// One screencopy frame per output, waited for on the layer's connection.
#include "win/wayland/wayland_screencopy.h"

#include "win/geometry/rect.h"
#include "win/wayland/wayland_shm.h"

#include "wlr-screencopy-unstable-v1-client-protocol.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace win::wayland {

namespace {

// What the events of one frame have told so far. The listener only writes it, and CaptureScreen
// polls the flags between roundtrips to know when to go on.
struct Capture {
  std::uint32_t format = 0, width = 0, height = 0, stride = 0;
  bool offered = false, described = false, done = false, failed = false, yInvert = false;
};

Capture& Of(void* d) { return *static_cast<Capture*>(d); }

// The entries stand in the protocol's event order: buffer, flags, ready, failed, damage,
// linux_dmabuf, buffer_done. Damage and dmabuf offers are ignored, as the whole frame is copied
// into shared memory.
const zwlr_screencopy_frame_v1_listener kFrame = {
    [](void* d, zwlr_screencopy_frame_v1*, std::uint32_t format, std::uint32_t w, std::uint32_t h,
       std::uint32_t stride) {
      Capture& c = Of(d);
      // 32-bit pixels of the form the picture keeps; the alpha of an X format is ignored.
      if (c.offered || (format != WL_SHM_FORMAT_ARGB8888 && format != WL_SHM_FORMAT_XRGB8888)) return;
      // The first usable offer wins; later ones leave these values alone.
      c.format = format, c.width = w, c.height = h, c.stride = stride;
      c.offered = true;
    },
    [](void* d, zwlr_screencopy_frame_v1*, std::uint32_t flags) {
      Of(d).yInvert = flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT;
    },
    [](void* d, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {
      Of(d).done = true;
    },
    [](void* d, zwlr_screencopy_frame_v1*) { Of(d).failed = true; },
    [](void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {},
    [](void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {},
    [](void* d, zwlr_screencopy_frame_v1*) { Of(d).described = true; },
};

}  // namespace

// All or nothing: one output that fails makes the whole result empty, never a picture with a hole.
Wallpaper CaptureScreen(Display& display) {
  if (!display.Screencopy()) return Wallpaper();
  RECT layout = display.Layout();
  struct Shot {
    Capture c;
    RECT at{};  // desktop coordinates
    std::unique_ptr<ShmBuffer> buffer;
  };
  std::vector<Shot> shots;
  for (auto& o : display.Outputs()) {
    if (!o->known) continue;
    Shot& shot = shots.emplace_back();
    Capture& c = shot.c;
    shot.at = o->rect;
    OffsetRect(&shot.at, -layout.left, -layout.top);
    // The 0 leaves the cursor out of the picture.
    zwlr_screencopy_frame_v1* frame =
        zwlr_screencopy_manager_v1_capture_output(display.Screencopy(), 0, o->output);
    // The listener keeps a pointer into `shots`, which a later emplace_back may move; each frame
    // is destroyed before the next shot is added.
    zwlr_screencopy_frame_v1_add_listener(frame, &kFrame, &c);
    // Version 3 says when every buffer kind is told; before it, the first roundtrip does.
    bool v3 = zwlr_screencopy_frame_v1_get_version(frame) >= 3;
    while (!c.failed && (v3 ? !c.described : !c.offered) && display.RoundTrip()) {
    }
    // Rows are read below as exactly `width` pixels, so a padded stride is refused: 1366 pixels
    // must come as 5464 bytes.
    if (c.offered && c.stride == c.width * 4)
      shot.buffer = ShmBuffer::Make(display.Shm(), int(c.width), int(c.height), c.format);
    if (!shot.buffer) {
      zwlr_screencopy_frame_v1_destroy(frame);
      return Wallpaper();
    }
    zwlr_screencopy_frame_v1_copy(frame, shot.buffer->Buffer());
    // A failed frame or a failed roundtrip ends the wait with `done` still false.
    while (!c.done && !c.failed && display.RoundTrip()) {
    }
    zwlr_screencopy_frame_v1_destroy(frame);
    if (!c.done) return Wallpaper();
  }
  // Row by row, each output's part of it in its place: no second picture of the whole screen.
  Wallpaper screen(layout.right - layout.left, layout.bottom - layout.top);
  std::vector<std::uint32_t> row(std::size_t(screen.Width()));
  for (int y = 0; y < screen.Height(); ++y) {
    // The row is reused, so what no output covers must go back to 0.
    std::fill(row.begin(), row.end(), 0u);
    for (const Shot& shot : shots) {
      int oy = y - shot.at.top;
      if (oy < 0 || oy >= int(shot.c.height)) continue;
      // A frame stored bottom up is read from its end: at height 1080, row 0 comes from row 1079.
      int sy = shot.c.yInvert ? int(shot.c.height) - 1 - oy : oy;
      const std::uint32_t* from = shot.buffer->Pixels() + std::size_t(sy) * shot.c.width;
      for (int x = 0; x < int(shot.c.width); ++x) {
        int dx = shot.at.left + x;
        // The alpha is forced to opaque, since an X format's top byte means nothing.
        if (dx >= 0 && dx < screen.Width()) row[std::size_t(dx)] = from[x] | 0xFF000000u;
      }
    }
    screen.SetRow(y, row.data());
  }
  return screen;
}

}  // namespace win::wayland
