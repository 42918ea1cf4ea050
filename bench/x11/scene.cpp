/*
 * Starts an X server as a child process and puts load on it from separate client connections. The
 * server comes first, because its constructor waits for the display number that the other
 * constructors connect to. Setup failures throw nothing here: they leave an empty display name or
 * a false Ok(). The pointer and churn classes each run a loop on their own thread and connection,
 * steered from outside through atomics. Their destructors set the stop flag, join, and only then
 * disconnect, since the loop uses the connection until it returns.
 */
#include "scene.h"

#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <random>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

namespace {

xcb_screen_t* FirstScreen(xcb_connection_t* c) {
  return xcb_setup_roots_iterator(xcb_get_setup(c)).data;
}

// The focus itself is not wanted. The server answers a connection's requests in order, so this
// reply means that everything sent earlier has been processed.
void RoundTrip(xcb_connection_t* c) {
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// Only queues requests; callers follow with RoundTrip to send them and wait for the server.
xcb_window_t CreateWindow(xcb_connection_t* c, xcb_screen_t* screen, int x, int y, int w, int h,
                          std::uint32_t pixel) {
  xcb_window_t window = xcb_generate_id(c);
  std::uint32_t values[] = {pixel};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, std::int16_t(x),
                    std::int16_t(y), std::uint16_t(w), std::uint16_t(h), 1,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
  static const char kClass[] = "bench\0Bench";
  // WM_CLASS holds two NUL-terminated strings, so sizeof counts the final NUL too: 12 bytes.
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                      sizeof kClass, kClass);
  xcb_map_window(c, window);
  return window;
}

}  // namespace

Xvfb::Xvfb(int width, int height) {
  int fds[2];
  if (pipe(fds) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    close(fds[0]);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    dup2(devnull, 2);
    std::string fd = std::to_string(fds[1]);
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-nolisten", "tcp", "-screen",
           "0", screen.c_str(), static_cast<char*>(nullptr));
    // Reached only when exec fails. The exit closes the pipe's last write end, so the parent reads
    // end of file and the display name stays empty.
    _exit(127);
  }
  // The parent must drop its own write end, or the read below would never see end of file if the
  // child died.
  close(fds[1]);
  std::string number;
  char ch;
  while (read(fds[0], &ch, 1) == 1 && ch != '\n') number += ch;
  close(fds[0]);
  if (!number.empty()) display_ = ":" + number;
}

Xvfb::~Xvfb() { Kill(SIGTERM); }

// Blocks until the child has exited and is reaped. Clearing the pid makes a later call, the
// destructor's included, do nothing.
void Xvfb::Kill(int sig) {
  if (pid_ <= 0) return;
  kill(pid_, sig);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

WindowsClient::WindowsClient(const std::string& display, int width, int height, int count) {
  c_ = xcb_connect(display.c_str(), nullptr);
  if (xcb_connection_has_error(c_)) return;
  xcb_screen_t* screen = FirstScreen(c_);
  // For 5 windows on 1200x1000: 3 columns, 2 rows, cells of 400x440 and windows of 300x330. Window
  // 4 lands at 450,495. The lower limits on columns and rows prevent division by zero when count
  // is 0.
  int columns = std::min(std::max(count, 1), 3), rows = (count + columns - 1) / columns;
  int cellW = width / columns, cellH = (height - 120) / std::max(rows, 1);
  for (int i = 0; i < count; ++i) {
    int x = (i % columns) * cellW + cellW / 8, y = (i / columns) * cellH + cellH / 8;
    CreateWindow(c_, screen, x, y, cellW * 3 / 4, cellH * 3 / 4,
                 0x808080u + std::uint32_t(i) * 0x040404u);
  }
  RoundTrip(c_);
}

WindowsClient::~WindowsClient() {
  if (c_) xcb_disconnect(c_);
}

bool WindowsClient::Ok() const { return c_ && !xcb_connection_has_error(c_); }

PointerMover::PointerMover(const std::string& display, int width, int height) {
  c_ = xcb_connect(display.c_str(), nullptr);
  if (xcb_connection_has_error(c_)) return;
  const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(c_, &xcb_test_id);
  if (!xtest || !xtest->present) return;
  ok_ = true;
  thread_ = std::thread([this, width, height] { Loop(width, height); });
}

PointerMover::~PointerMover() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (c_) xcb_disconnect(c_);
}

void PointerMover::Loop(int width, int height) {
  xcb_window_t root = FirstScreen(c_)->root;
  auto next = std::chrono::steady_clock::now();
  for (std::uint64_t i = 0; !stop_; ++i) {
    // The exchange reads and clears the request in one step. Resetting the deadline as well starts
    // the 20 ms spacing afresh from now.
    if (restart_.exchange(false)) {
      i = 0;
      next = std::chrono::steady_clock::now();
    }
    // A Lissajous figure: every part of the screen, the bottom edge and its bat included.
    double t = double(i) * 0.02;
    int x = int((width - 1) * (0.5 + 0.5 * std::sin(t * 0.7)));
    int y = int((height - 1) * (0.5 + 0.5 * std::sin(t * 1.1 + 1)));
    xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, std::int16_t(x),
                        std::int16_t(y), 0);
    xcb_flush(c_);
    // Deadlines advance from the previous deadline, not from the wake-up time, so late wake-ups do
    // not add up to a slower sweep.
    next += std::chrono::milliseconds(20);
    std::this_thread::sleep_until(next);
  }
}

Churner::Churner(const std::string& display, int width, int height, int count, double perSecond) {
  c_ = xcb_connect(display.c_str(), nullptr);
  if (xcb_connection_has_error(c_) || count <= 0) return;
  ok_ = true;
  thread_ = std::thread([this, width, height, count, perSecond] {
    Loop(width, height, count, perSecond);
  });
  // The crowd stands before the constructor returns, so the program starts among it.
  while (!stop_ && created_.load() < std::uint64_t(count) && !xcb_connection_has_error(c_))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

Churner::~Churner() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (c_) xcb_disconnect(c_);
}

void Churner::Loop(int width, int height, int count, double perSecond) {
  xcb_screen_t* screen = FirstScreen(c_);
  std::mt19937 random(15);
  auto create = [&] {
    // Sides run from 16 to 160, so width and height must exceed 160 to keep the moduli below
    // positive.
    int w = 16 + int(random() % 145), h = 16 + int(random() % 145);
    int x = int(random() % std::uint32_t(width - w)), y = int(random() % std::uint32_t(height - h));
    return CreateWindow(c_, screen, x, y, w, h, 0x404040u + (random() & 0x3F3F3Fu));
  };
  std::deque<xcb_window_t> windows;
  for (int i = 0; i < count; ++i) windows.push_back(create());
  RoundTrip(c_);
  created_ = std::uint64_t(count);
  const auto tick = std::chrono::milliseconds(10);
  // The clock starts after the initial crowd is up, so the time spent creating it adds nothing to
  // the owed count.
  auto start = std::chrono::steady_clock::now(), next = start;
  std::uint64_t replaced = 0;
  while (!stop_ && !xcb_connection_has_error(c_)) {
    next += tick;
    std::this_thread::sleep_until(next);
    if (perSecond <= 0) continue;
    // As many as the rate owes by now, so a slow round trip is caught up on the next ticks.
    double owed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() *
                  perSecond;
    // At most 50 ms of work at once: when the server cannot keep up, the rate achieved says so.
    int batch = std::max(1, int(perSecond * 0.05));
    while (double(replaced) < owed && batch-- > 0 && !stop_) {
      xcb_destroy_window(c_, windows.front());
      windows.pop_front();
      windows.push_back(create());
      ++replaced;
    }
    RoundTrip(c_);
    // Published after the round trip, so the count covers only requests the server has handled. It
    // includes the initial crowd.
    created_ = std::uint64_t(count) + replaced;
  }
}

}  // namespace bench
