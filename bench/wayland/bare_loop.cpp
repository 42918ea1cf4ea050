// The bare loop a pattern's Step on Wayland is measured against: a desktop surface of the
// program's kind (bottom layer, every edge, transparent shm buffers, two of them) on which every
// interval (50 ms, as the Block Step's ball; 100 or 300 ms, as the other patterns' Steps) a
// 16-pixel square moves: its old place made transparent, its new place filled, both damaged,
// one commit. It sleeps from one move to the next and reads what the compositor sent when it
// wakes. No toolkit, no layer: what a Step cannot cost less than, for the client and for the
// compositor.
#include <wayland-client.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

// Last: it renames a word of C++ while the generated header is read.
#include "win/wayland/layer_shell_protocol.h"

namespace {

struct Globals {
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  zwlr_layer_shell_v1* layers = nullptr;
};

void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
  auto* g = static_cast<Globals*>(data);
  if (!std::strcmp(interface, wl_compositor_interface.name))
    g->compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
  else if (!std::strcmp(interface, wl_shm_interface.name))
    g->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  else if (!std::strcmp(interface, zwlr_layer_shell_v1_interface.name))
    g->layers = static_cast<zwlr_layer_shell_v1*>(wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, 1));
}
void GlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistry{Global, GlobalRemove};

struct Size {
  std::uint32_t width = 0, height = 0, serial = 0;
  bool configured = false;
};
void Configure(void* data, zwlr_layer_surface_v1* s, std::uint32_t serial, std::uint32_t w, std::uint32_t h) {
  auto* size = static_cast<Size*>(data);
  size->width = w, size->height = h, size->configured = true;
  zwlr_layer_surface_v1_ack_configure(s, serial);
}
void Closed(void*, zwlr_layer_surface_v1*) {}
const zwlr_layer_surface_v1_listener kLayer{Configure, Closed};

void Done(void* data, wl_callback* cb, std::uint32_t) {
  *static_cast<bool*>(data) = true;
  wl_callback_destroy(cb);
}
const wl_callback_listener kFrame{Done};

void FillBox(std::uint32_t* px, int stride, int x, int y, int side, std::uint32_t pixel) {
  for (int row = y; row < y + side; ++row)
    for (int col = x; col < x + side; ++col) px[row * stride + col] = pixel;
}

}  // namespace

int BareWaylandLoop(double seconds, int intervalMs) {
  std::signal(SIGTERM, [](int) { _exit(0); });  // the benchmark's end of a run
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return std::fprintf(stderr, "bare loop: no Wayland display\n"), 1;
  Globals g;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistry, &g);
  wl_display_roundtrip(display);
  if (!g.compositor || !g.shm || !g.layers) return std::fprintf(stderr, "bare loop: no layer-shell\n"), 1;
  wl_surface* surface = wl_compositor_create_surface(g.compositor);
  zwlr_layer_surface_v1* layer = zwlr_layer_shell_v1_get_layer_surface(
      g.layers, surface, nullptr, ZWLR_LAYER_SHELL_V1_LAYER_BOTTOM, "fennimaw-bare-loop");
  Size size;
  zwlr_layer_surface_v1_add_listener(layer, &kLayer, &size);
  zwlr_layer_surface_v1_set_anchor(layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                              ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
  zwlr_layer_surface_v1_set_exclusive_zone(layer, -1);
  wl_surface_commit(surface);
  while (!size.configured && wl_display_dispatch(display) >= 0) {}
  const int width = int(size.width), height = int(size.height), stride = width * 4;
  const std::size_t bytes = std::size_t(stride) * height;
  int fd = memfd_create("fennimaw-bare-loop", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, off_t(bytes * 2)) != 0) return std::fprintf(stderr, "bare loop: no shm\n"), 1;
  auto* memory = static_cast<std::uint32_t*>(mmap(nullptr, bytes * 2, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
  wl_shm_pool* pool = wl_shm_create_pool(g.shm, fd, int(bytes * 2));
  wl_buffer* buffers[2];
  std::uint32_t* pixels[2];
  for (int i = 0; i < 2; ++i) {
    buffers[i] = wl_shm_pool_create_buffer(pool, int(bytes) * i, width, height, stride, WL_SHM_FORMAT_ARGB8888);
    pixels[i] = memory + bytes / 4 * i;
  }
  close(fd);
  wl_surface_attach(surface, buffers[0], 0, 0);
  wl_surface_damage_buffer(surface, 0, 0, width, height);
  wl_surface_commit(surface);
  wl_display_flush(display);

  constexpr int kSide = 16;
  int x = 100, y = 100, dx = 7, dy = 5;
  int last[2][2] = {{x, y}, {x, y}};  // where each buffer last had the square
  int back = 1;
  bool frameDone = true;
  const auto start = std::chrono::steady_clock::now();
  const std::chrono::milliseconds interval(intervalMs);
  auto next = start + interval;
  while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds)) {
    std::this_thread::sleep_until(next);
    pollfd p{wl_display_get_fd(display), POLLIN, 0};
    if (poll(&p, 1, 0) > 0 && wl_display_dispatch(display) < 0) return 1;
    next += interval;
    if (!frameDone) continue;  // the compositor still shows the other buffer's last frame
    x += dx, y += dy;
    if (x < 0 || x + kSide > width) dx = -dx, x += 2 * dx;
    if (y < 0 || y + kSide > height) dy = -dy, y += 2 * dy;
    std::uint32_t* px = pixels[back];
    FillBox(px, width, last[back][0], last[back][1], kSide, 0);
    FillBox(px, width, x, y, kSide, 0xFFC82828u);
    // What differs from the buffer on the screen: the square's place there, and here.
    const int other = 1 - back;
    wl_surface_attach(surface, buffers[back], 0, 0);
    wl_surface_damage_buffer(surface, last[other][0], last[other][1], kSide, kSide);
    wl_surface_damage_buffer(surface, x, y, kSide, kSide);
    last[back][0] = x, last[back][1] = y;
    frameDone = false;
    wl_callback_add_listener(wl_surface_frame(surface), &kFrame, &frameDone);
    wl_surface_commit(surface);
    wl_display_flush(display);
    back = other;
  }
  wl_display_disconnect(display);
  return 0;
}
