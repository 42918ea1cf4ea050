// One screencopy frame per output, waited for on the layer's connection.
#include "win/wayland/wayland_screencopy.h"

#include "win/wayland/wayland_shm.h"

#include "wlr-screencopy-unstable-v1-client-protocol.h"

#include <memory>

namespace win::wayland {

namespace {

struct Capture {
  std::uint32_t format = 0, width = 0, height = 0, stride = 0;
  bool offered = false, described = false, done = false, failed = false, yInvert = false;
};

Capture& Of(void* d) { return *static_cast<Capture*>(d); }

const zwlr_screencopy_frame_v1_listener kFrame = {
    [](void* d, zwlr_screencopy_frame_v1*, std::uint32_t format, std::uint32_t w, std::uint32_t h,
       std::uint32_t stride) {
      Capture& c = Of(d);
      // 32-bit pixels of the form the picture keeps; the alpha of an X format is ignored.
      if (c.offered || (format != WL_SHM_FORMAT_ARGB8888 && format != WL_SHM_FORMAT_XRGB8888)) return;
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

Image CaptureScreen(Display& display) {
  if (!display.Screencopy()) return Image();
  RECT layout = display.Layout();
  Image screen(layout.right - layout.left, layout.bottom - layout.top, 0);
  for (auto& o : display.Outputs()) {
    if (!o->known) continue;
    Capture c;
    zwlr_screencopy_frame_v1* frame =
        zwlr_screencopy_manager_v1_capture_output(display.Screencopy(), 0, o->output);
    zwlr_screencopy_frame_v1_add_listener(frame, &kFrame, &c);
    // Version 3 says when every buffer kind is told; before it, the first roundtrip does.
    bool v3 = zwlr_screencopy_frame_v1_get_version(frame) >= 3;
    while (!c.failed && (v3 ? !c.described : !c.offered) && display.RoundTrip()) {
    }
    std::unique_ptr<ShmBuffer> buffer;
    if (c.offered && c.stride == c.width * 4)
      buffer = ShmBuffer::Make(display.Shm(), int(c.width), int(c.height), c.format);
    if (!buffer) {
      zwlr_screencopy_frame_v1_destroy(frame);
      return Image();
    }
    zwlr_screencopy_frame_v1_copy(frame, buffer->Buffer());
    while (!c.done && !c.failed && display.RoundTrip()) {
    }
    zwlr_screencopy_frame_v1_destroy(frame);
    if (!c.done) return Image();
    for (int y = 0; y < int(c.height); ++y) {
      int sy = c.yInvert ? int(c.height) - 1 - y : y;
      for (int x = 0; x < int(c.width); ++x) {
        int dx = o->rect.left - layout.left + x, dy = o->rect.top - layout.top + y;
        if (screen.Contains(dx, dy)) screen.At(dx, dy) = buffer->Pixels()[std::size_t(sy) * c.width + x] | 0xFF000000u;
      }
    }
  }
  return screen;
}

}  // namespace win::wayland
