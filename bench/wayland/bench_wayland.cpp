// The desktop benchmark's Wayland column: each pattern, and bare loops that move a square as
// the Block Step moves its ball at the patterns' rates, on a headless sway of its own in the scene of the X benchmark
// (1920x1080, six ordinary windows, the pointer moving), the program's CPU and the
// compositor's above its idle cost in the same scene, from the scheduler's run time per
// thread. Every run starts and ends its own compositor, windows and program.
#include "wayland/support.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

// Measures the CPU time a child process and its sway use over the same stretch of time, and prints
// one table row per run key. main reads the options and calls RunOne for each key in turn. RunOne
// builds the scene, samples the compositor while nothing else runs, forks the child, samples both
// processes and hands back a Result. The bare runs start this same binary again with --bare-loop,
// so their loop is measured as a process of its own, as a pattern is. The idle sample has to come
// before the fork, or the child's drawing would count as idle cost.
int BareWaylandLoop(double seconds, int intervalMs);  // bare_loop.cpp

namespace {

struct Options {
  std::string binary;
  double seconds = 60, warmUp = 3;
  std::vector<std::string> runs{"4", "2", "3", "1", "bare", "bare100", "bare300"};
  int width = 1920, height = 1080, windows = 6;
  std::string seed = "1";
};

// Doubles as the check of a run key: main refuses a --runs list holding a key that gives null
// here, and can later build a string from the result without testing it.
const char* PatternName(const std::string& key) {
  if (key == "4") return "Block";
  if (key == "3") return "Nyoro";
  if (key == "1") return "Drain";
  if (key == "2") return "Quix";
  if (key == "bare") return "bare loop";
  if (key == "bare100") return "bare 100 ms";
  if (key == "bare300") return "bare 300 ms";
  return nullptr;
}

// Adds up the first number of each thread's schedstat, its nanoseconds on the CPU, so 250000000
// counts as 0.25 s. The total covers the threads alive at the moment of the call, so the
// difference of two calls is meant for threads that live through the whole window.
double CpuSeconds(pid_t pid) {
  double total = 0;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(task.path() / "schedstat");
    double ns = 0;
    if (in >> ns) total += ns / 1e9;
  }
  return total;
}

// Has to be called while the process still runs, as its status no longer lists memory once it has
// ended. atol skips the blanks after the colon and stops before the unit; 0 means the line was not
// found.
long PeakKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// The pointer on a Lissajous figure, as in the X scene, through sway's own IPC socket (a
// command per move, no process per move): sway has no input device when headless.
class PointerMover {
 public:
  // The thread starts only once the connection stands, which lets a joinable thread serve as the
  // sign of success. Copying one byte less than the array holds keeps the terminating zero of the
  // cleared address.
  PointerMover(const std::string& socketPath, int width, int height) {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
    if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return;
    thread_ = std::thread([this, width, height] { Loop(width, height); });
  }
  // The order matters: the thread may be inside Command on this socket, so it is told to stop and
  // joined before the socket is closed.
  ~PointerMover() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
  }
  bool Ok() const { return thread_.joinable(); }

 private:
  // Sends one message, six bytes of magic, the length and the type in the machine's byte order,
  // then the text, and waits for the whole reply. "seat - cursor set 960 540" has 25 characters,
  // so 39 bytes go out. Leaving part of a reply unread would make the next call take its remains
  // for a header.
  bool Command(const std::string& text) {
    char header[14] = {'i', '3', '-', 'i', 'p', 'c'};
    std::uint32_t length = std::uint32_t(text.size()), type = 0;  // RUN_COMMAND
    std::memcpy(header + 6, &length, 4);
    std::memcpy(header + 10, &type, 4);
    if (write(fd_, header, sizeof header) != sizeof header) return false;
    if (write(fd_, text.data(), text.size()) != ssize_t(text.size())) return false;
    char reply[14];
    if (read(fd_, reply, sizeof reply) != sizeof reply) return false;
    std::uint32_t replyLength = 0;
    std::memcpy(&replyLength, reply + 6, 4);
    std::string body(replyLength, '\0');
    // A stream socket may hand over the body in pieces, so reading goes on until the length from
    // the header is reached; an empty body skips the loop.
    for (std::size_t got = 0; got < body.size();) {
      ssize_t n = read(fd_, body.data() + got, body.size() - got);
      if (n <= 0) return false;
      got += std::size_t(n);
    }
    return true;
  }
  void Loop(int width, int height) {
    auto next = std::chrono::steady_clock::now();
    for (std::uint64_t i = 0; !stop_; ++i) {
      // One tick is 20 ms and adds 0.02, so t runs in seconds. The sines keep x within 0 to width
      // - 1 and y within 0 to height - 1; at 1920x1080 the path starts at 959, 993.
      double t = double(i) * 0.02;
      int x = int((width - 1) * (0.5 + 0.5 * std::sin(t * 0.7)));
      int y = int((height - 1) * (0.5 + 0.5 * std::sin(t * 1.1 + 1)));
      if (!Command("seat - cursor set " + std::to_string(x) + " " + std::to_string(y))) return;
      // Counted from the last deadline rather than from now, so the time a command takes does not
      // stretch the period.
      next += std::chrono::milliseconds(20);
      std::this_thread::sleep_until(next);
    }
  }
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The times are CPU seconds within `window`, the seconds really measured. A window of 0 tells main
// that the run failed before there was anything to measure.
struct Result {
  std::string key;
  bool ok = false;
  std::string note;
  double window = 0, own = 0, compositor = 0, idle = 0, above = 0;
  long peakKb = 0;
};

// The compositor's cost is taken above its own idle cost in the same scene, measured on the
// same sway just before the program starts: sway's idle cost moves from instance to
// instance and minute to minute on a shared machine by more than a pattern costs it.
Result RunOne(const Options& o, const std::string& key) {
  Result r;
  r.key = key;
  wltest::Sway sway(o.width, o.height);
  if (!sway.Running()) {
    r.note = "sway did not start";
    return r;
  }
  // The X scene's windows: a grid of three columns above a free band at the bottom.
  int columns = std::min(std::max(o.windows, 1), 3), rows = (o.windows + columns - 1) / columns;
  // Six windows give 3 columns and 2 rows, so cells of 640 x 480 on a 1920x1080 screen. Window 4
  // sits in column 1, row 1, at 720, 540, and is 480 x 360. With no windows rows is 0, hence the
  // lower bound in the division.
  int cellW = o.width / columns, cellH = (o.height - 120) / std::max(rows, 1);
  for (int i = 0; i < o.windows; ++i) {
    int x = (i % columns) * cellW + cellW / 8, y = (i / columns) * cellH + cellH / 8;
    RECT frame{x, y, x + cellW * 3 / 4, y + cellH * 3 / 4};
    if (sway.OpenWindow("fm-test-bench-" + std::to_string(i), frame, 0x808080u + std::uint32_t(i) * 0x040404u) < 0) {
      r.note = "a window did not open";
      return r;
    }
  }
  // Declared after sway and so destroyed before it: the thread has stopped using the socket by the
  // time sway is taken down, on the early returns too.
  PointerMover pointer(sway.SwaySock(), o.width, o.height);
  if (!pointer.Ok()) {
    r.note = "no IPC connection to sway";
    return r;
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(o.warmUp));
  double idle0 = CpuSeconds(sway.Pid());
  auto i0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(o.seconds));
  const double idleWindow = std::chrono::duration<double>(std::chrono::steady_clock::now() - i0).count();
  // Divided by the time that really passed, since a sleep may last longer than asked.
  const double idlePerSecond = (CpuSeconds(sway.Pid()) - idle0) / idleWindow;
  char home[] = "/tmp/fennimaw-bench-wayland-XXXXXX";
  if (!mkdtemp(home)) {
    r.note = "no temporary folder";
    return r;
  }
  std::string errPath = std::string(home) + "/stderr";
  // Stays -1 when the key is empty: no child is started, and the tests for pid > 0 leave its
  // figures at 0.
  pid_t pid = -1;
  if (!key.empty()) {
    pid = fork();
    if (pid == 0) {
      // putenv keeps the pointer it is given, hence the copies, which last until exec. Sway's
      // variables go in first so that the settings below win over them: a fresh home, a bus
      // address inside it and no X display.
      for (const std::string& e : sway.Env()) putenv(strdup(e.c_str()));
      setenv("HOME", home, 1);
      setenv("XDG_CONFIG_HOME", home, 1);
      setenv("DBUS_SESSION_BUS_ADDRESS", (std::string("unix:path=") + home + "/no-bus").c_str(), 1);
      setenv("NO_AT_BRIDGE", "1", 1);
      unsetenv("DISPLAY");
      int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(err, 2);
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 1);
      if (key.rfind("bare", 0) == 0) {
        // With the defaults this is 93 s, longer than warm-up and measurement together, so the
        // loop is still moving its square when SIGTERM ends it. "bare100" leaves "100" as the
        // interval.
        const std::string seconds = std::to_string(o.warmUp + o.seconds + 30);
        const std::string interval = key == "bare" ? "50" : key.substr(4);
        execl("/proc/self/exe", "fennimaw_bench_wayland", "--bare-loop", seconds.c_str(), interval.c_str(),
              static_cast<char*>(nullptr));
      }
      execl(o.binary.c_str(), o.binary.c_str(), "--seed", o.seed.c_str(), key.c_str(), static_cast<char*>(nullptr));
      // Reached when exec failed. _exit leaves the output buffers copied from the parent
      // unwritten, so no table row is printed twice.
      _exit(127);
    }
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(o.warmUp));
  int status = 0;
  // A child that has already ended is reaped here and the run given up, with the first line of its
  // stderr as the reason.
  if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) {
    std::ifstream in(errPath);
    std::getline(in, r.note);
    r.note = "ended during the warm-up: " + r.note;
    std::filesystem::remove_all(home);
    return r;
  }
  double own0 = pid > 0 ? CpuSeconds(pid) : 0, comp0 = CpuSeconds(sway.Pid());
  auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(o.seconds));
  double own1 = pid > 0 ? CpuSeconds(pid) : 0, comp1 = CpuSeconds(sway.Pid());
  r.window = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.own = own1 - own0;
  r.compositor = comp1 - comp0;
  // The idle rate is scaled to this window: 0.005 s a second over 60 s is 0.3 s, and a compositor
  // total of 0.5 s leaves 0.2 s above it. Noise can push the difference below zero.
  r.idle = idlePerSecond * r.window;
  r.above = r.compositor - r.idle;
  r.ok = true;
  if (pid > 0) {
    // Read before the signal, while the process still has memory to report.
    r.peakKb = PeakKb(pid);
    kill(pid, SIGTERM);
    waitpid(pid, &status, 0);
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!r.ok) r.note = "exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
  std::filesystem::remove_all(home);
  return r;
}

int Usage(std::FILE* to) {
  std::fputs("usage: fennimaw_bench_wayland --binary FENNIMAW [--seconds N] [--runs 4,2,3,1,bare,bare100,bare300]\n"
             "       [--windows N] [--size WxH] [--seed N] [--warm-up S]\n", to);
  return to == stdout ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--bare-loop") {
      // Taken in a statement of its own because the order in which two arguments of one call are
      // evaluated is not fixed, and each value() moves on by one word.
      const double seconds = std::atof(value().c_str());
      return BareWaylandLoop(seconds, std::max(1, std::atoi(value().c_str())));
    }
    if (a == "--binary") o.binary = value();
    else if (a == "--seconds") o.seconds = std::atof(value().c_str());
    else if (a == "--warm-up") o.warmUp = std::atof(value().c_str());
    else if (a == "--windows") o.windows = std::atoi(value().c_str());
    else if (a == "--size") std::sscanf(value().c_str(), "%dx%d", &o.width, &o.height);
    else if (a == "--seed") o.seed = value();
    else if (a == "--help") return Usage(stdout);
    else if (a == "--runs") {
      o.runs.clear();
      std::stringstream list(value());
      for (std::string run; std::getline(list, run, ',');)
        if (PatternName(run)) o.runs.push_back(run);
        else return Usage(stderr);
    } else return Usage(stderr);
  }
  if (o.binary.empty()) return Usage(stderr);
  std::printf("headless sway %dx%d (pixman), %d foot windows, the pointer moving (sway's seat "
              "command); %.0f s measured per run after %.0f s of warm-up; CPU from "
              "/proc/<pid>/task/*/schedstat\n\n", o.width, o.height, o.windows, o.seconds, o.warmUp);
  std::printf("%-12s %8s %10s %11s %12s %24s %9s\n", "run", "own s", "sway s", "sway idle s", "sway-idle s",
              "CPU s/min own + sway", "VmHWM MiB");
  bool failed = false;
  for (const std::string& key : o.runs) {
    Result r = RunOne(o, key);
    std::string name = key.rfind("bare", 0) == 0 ? PatternName(key) : std::string(PatternName(key)) + " (" + key + ")";
    if (!r.ok && r.window == 0) {
      std::printf("%-12s failed: %s\n", name.c_str(), r.note.c_str());
      failed = true;
      continue;
    }
    // Scaled to a minute of running: 0.15 s of CPU in a 30 s window becomes 0.30.
    double own = r.own * 60 / r.window, comp = r.above * 60 / r.window;
    char cost[64];
    std::snprintf(cost, sizeof cost, "%.3f + %.3f = %.3f", own, comp, own + comp);
    std::printf("%-12s %8.3f %10.3f %11.3f %12.3f %24s %9.1f %s\n", name.c_str(), r.own, r.compositor, r.idle,
                r.above, cost, r.peakKb / 1024.0, r.note.c_str());
    std::fflush(stdout);
    failed |= !r.ok;
  }
  return failed ? 1 : 0;
}
