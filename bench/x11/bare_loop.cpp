// The bare loop the Block Step is measured against, written with xcb alone: a timerfd ticks
// every 50 ms (or the period asked: the other patterns' 100 and 300 ms), one poll waits for it (and for the server, whose news it reads when readable),
// and each tick clears the ball's old square, fills the ellipse at its new place and flushes,
// on the root of $DISPLAY. It asks the server nothing, so it makes no round trip after start-up:
// one wake-up and one flush a Step, what no Step can do without.
#include <xcb/xcb.h>

#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <poll.h>
#include <sys/resource.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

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

int BareLoop(double seconds, int periodMs) {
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
  int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
  const long period = long(periodMs > 0 && periodMs < 1000 ? periodMs : 50) * 1000000L;
  itimerspec tick{{0, period}, {0, period}};
  timerfd_settime(timer, 0, &tick, nullptr);
  timespec started{};
  clock_gettime(CLOCK_MONOTONIC, &started);
  std::uint64_t end = Millis(started) + std::uint64_t(seconds * 1000);
  pollfd fds[2] = {{timer, POLLIN, 0}, {xcb_get_file_descriptor(c), POLLIN, 0}};
  while (!stop) {
    if (poll(fds, 2, -1) < 0) continue;  // a signal: the loop's condition decides
    if (fds[1].revents) {
      while (xcb_generic_event_t* e = xcb_poll_for_event(c)) std::free(e);
      if (xcb_connection_has_error(c)) break;
    }
    if (!(fds[0].revents & POLLIN)) continue;
    std::uint64_t ticks = 0;
    if (read(timer, &ticks, sizeof ticks) != sizeof ticks) continue;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (Millis(now) > end) break;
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
      msAtWarmUp = Millis(now);
    }
  }
  timespec ended{};
  clock_gettime(CLOCK_MONOTONIC, &ended);
  std::uint64_t counted = steps > kWarmUpSteps ? steps - kWarmUpSteps : 0;
  std::fprintf(stderr,
               "fennimaw-x11-counts steps=%" PRIu64 " sleeps=%" PRIu64
               " replies=0 blocking_waits=0 cpu_us=%" PRIu64 " wall_ms=%" PRIu64 "\n",
               counted, counted, CpuMicros() - cpuAtWarmUp, Millis(ended) - msAtWarmUp);
  close(timer);
  xcb_disconnect(c);
  return 0;
}
