// The bare loop the Block Step is measured against: every 50 ms it clears the ball's old
// square, fills the ellipse at its new place and flushes, on the root of $DISPLAY, and sleeps
// until the next tick. It asks the server nothing, so it makes no round trip after start-up.
#include <xcb/xcb.h>

#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <sys/resource.h>
#include <time.h>

namespace {

volatile std::sig_atomic_t stop = 0;
void OnTerm(int) { stop = 1; }

std::uint64_t CpuMicros() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return std::uint64_t(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000000u +
         std::uint64_t(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

std::uint64_t Millis(const timespec& t) {
  return std::uint64_t(t.tv_sec) * 1000u + std::uint64_t(t.tv_nsec) / 1000000u;
}

}  // namespace

int BareLoop(double seconds) {
  std::signal(SIGTERM, OnTerm);
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) return 2;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  xcb_gcontext_t gc = xcb_generate_id(c);
  std::uint32_t values[] = {0xFF0000u, 0};
  xcb_create_gc(c, gc, screen->root, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, values);
  int width = screen->width_in_pixels, height = screen->height_in_pixels;
  int x = width / 2, y = height - 40, dx = 2, dy = -2;
  constexpr int kWarmUpSteps = 5;
  std::uint64_t steps = 0, cpuAtWarmUp = 0, msAtWarmUp = 0;
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  std::uint64_t end = Millis(next) + std::uint64_t(seconds * 1000);
  while (!stop) {
    next.tv_nsec += 50 * 1000000L;
    if (next.tv_nsec >= 1000000000L) {
      next.tv_nsec -= 1000000000L;
      ++next.tv_sec;
    }
    while (!stop && clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) != 0) {
    }
    if (stop || Millis(next) > end) break;
    xcb_clear_area(c, 0, screen->root, x - 7, y - 7, 14, 14);
    if (x - 7 + dx < 0 || x + 7 + dx > width) dx = -dx;
    if (y - 7 + dy < 0 || y + 7 + dy > height) dy = -dy;
    x += dx;
    y += dy;
    xcb_arc_t ball{std::int16_t(x - 7), std::int16_t(y - 7), 13, 13, 0, 360 * 64};
    xcb_poly_fill_arc(c, screen->root, gc, 1, &ball);
    xcb_flush(c);
    if (++steps == kWarmUpSteps) {
      cpuAtWarmUp = CpuMicros();
      msAtWarmUp = Millis(next);
    }
  }
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::uint64_t counted = steps > kWarmUpSteps ? steps - kWarmUpSteps : 0;
  std::fprintf(stderr,
               "fennimaw-x11-counts steps=%" PRIu64 " sleeps=%" PRIu64
               " replies=0 blocking_waits=0 cpu_us=%" PRIu64 " wall_ms=%" PRIu64 "\n",
               counted, counted, CpuMicros() - cpuAtWarmUp, Millis(now) - msAtWarmUp);
  xcb_disconnect(c);
  return 0;
}
