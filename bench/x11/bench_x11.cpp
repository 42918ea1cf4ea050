// The desktop benchmark: each pattern, and a bare drawing loop to compare the Block Step
// with, runs on an Xvfb of its own with windows of another client on it; the CPU of the
// program and of the server comes from /proc, the round trips and sleeps from the program's
// own counters. Every run starts and ends its own server and program and leaves no process.
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

int BareLoop(double seconds);  // bare_loop.cpp

namespace {

struct Options {
  std::string binary;
  double seconds = 60;
  std::vector<std::string> runs{"4", "2", "3", "1", "bare"};
  int width = 1920, height = 1080, windows = 20;
};

struct Result {
  std::string name;
  bool ok = false;
  double cpuSeconds = 0, serverSeconds = 0, window = 0;
  double steps = 0;  // Steps inside the measured window
  double blockingPerStep = 0, repliesPerStep = 0, sleepsPerStep = 0;
  long peakKb = 0;
  int exitCode = -1;
  std::string note;
};

// Time on the CPU of all of a process's threads, in seconds: schedstat counts nanoseconds,
// where /proc/<pid>/stat counts clock ticks of 10 ms.
double CpuSeconds(pid_t pid) {
  double total = 0;
  std::error_code ec;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(task.path() / "schedstat");
    double ns = 0;
    if (in >> ns) total += ns / 1e9;
  }
  return total;
}

long StatusKb(pid_t pid, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key + ":", 0) == 0) return std::atol(line.c_str() + key.size() + 1);
  return 0;
}

std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

class Xvfb {
 public:
  Xvfb(int width, int height) {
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
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char ch;
    while (read(fds[0], &ch, 1) == 1 && ch != '\n') number += ch;
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t Pid() const { return pid_; }
  const std::string& Display() const { return display_; }
  void Kill(int sig) {
    if (pid_ <= 0) return;
    kill(pid_, sig);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Another program's windows: a grid of plain windows over the screen, held while it lives.
class WindowsClient {
 public:
  WindowsClient(const std::string& display, int width, int height, int count) {
    c_ = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c_)) return;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    int columns = 5, rows = (count + columns - 1) / columns;
    int cellW = width / columns, cellH = (height - 120) / std::max(rows, 1);
    for (int i = 0; i < count; ++i) {
      int x = (i % columns) * cellW + cellW / 4, y = (i / columns) * cellH + cellH / 4;
      xcb_window_t w = xcb_generate_id(c_);
      std::uint32_t values[] = {0x808080u + std::uint32_t(i) * 0x040404u, 1};
      xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, screen->root, x, y, cellW / 2, cellH / 2, 1,
                        XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                        XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
      xcb_map_window(c_, w);
    }
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
  }
  ~WindowsClient() {
    if (c_) xcb_disconnect(c_);
  }
  bool Ok() const { return c_ && !xcb_connection_has_error(c_); }

 private:
  xcb_connection_t* c_ = nullptr;
};

std::map<std::string, std::string> ParseCounts(const std::string& text) {
  std::map<std::string, std::string> fields;
  std::size_t at = text.rfind("fennimaw-x11-counts ");
  if (at == std::string::npos) return fields;
  std::istringstream line(text.substr(at, text.find('\n', at) - at));
  std::string word;
  line >> word;
  while (line >> word) {
    std::size_t eq = word.find('=');
    if (eq != std::string::npos) fields[word.substr(0, eq)] = word.substr(eq + 1);
  }
  return fields;
}

Result RunOne(const Options& o, const std::string& run, const std::string& self) {
  Result r;
  r.name = run == "bare" ? "bare loop" : "pattern " + run;
  Xvfb server(o.width, o.height);
  if (server.Display().empty()) {
    r.note = "Xvfb did not start";
    return r;
  }
  WindowsClient windows(server.Display(), o.width, o.height, o.windows);
  if (!windows.Ok()) {
    r.note = "no connection to Xvfb";
    return r;
  }
  char home[] = "/tmp/fennimaw-bench-x11-XXXXXX";
  if (!mkdtemp(home)) return r;
  std::string errPath = std::string(home) + "/stderr";
  // Warm-up before the window opens: start-up and the first Steps are not counted.
  const double warmUp = 3;
  pid_t pid = fork();
  if (pid == 0) {
    setenv("DISPLAY", server.Display().c_str(), 1);
    setenv("HOME", home, 1);
    setenv("XDG_CONFIG_HOME", home, 1);
    setenv("XDG_RUNTIME_DIR", home, 1);
    setenv("FENNIMAW_X11_COUNTS", "1", 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(err, 2);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    if (run == "bare") {
      std::string seconds = std::to_string(warmUp + o.seconds + 30);
      execl(self.c_str(), self.c_str(), "--bare-loop", seconds.c_str(), static_cast<char*>(nullptr));
    } else {
      execl(o.binary.c_str(), o.binary.c_str(), run.c_str(), static_cast<char*>(nullptr));
    }
    _exit(127);
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(warmUp));
  double cpu0 = CpuSeconds(pid), server0 = CpuSeconds(server.Pid());
  auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(o.seconds));
  double cpu1 = CpuSeconds(pid), server1 = CpuSeconds(server.Pid());
  auto t1 = std::chrono::steady_clock::now();
  r.peakKb = StatusKb(pid, "VmHWM");
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(errPath);
  std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove_all(home);
  auto counts = ParseCounts(err);
  if (counts.empty() || !std::stoull(counts["steps"])) {
    r.note = "no counts from the run: " + Trim(err);
    return r;
  }
  double steps = std::stod(counts["steps"]);
  double intervalMs = std::stod(counts["wall_ms"]) / steps;
  r.window = std::chrono::duration<double>(t1 - t0).count();
  r.steps = r.window * 1000 / intervalMs;
  r.cpuSeconds = cpu1 - cpu0;
  r.serverSeconds = server1 - server0;
  r.blockingPerStep = std::stod(counts["blocking_waits"]) / steps;
  r.repliesPerStep = std::stod(counts["replies"]) / steps;
  r.sleepsPerStep = std::stod(counts["sleeps"]) / steps;
  r.ok = r.exitCode == 0;
  if (!r.ok) r.note = "exit status " + std::to_string(r.exitCode);
  return r;
}

// The server killed under a running pattern: how long the program takes to end, with what
// status, and whether its settings were saved.
void ServerLoss(const Options& o, const std::string& run, int sig) {
  Xvfb server(o.width, o.height);
  char home[] = "/tmp/fennimaw-bench-x11-XXXXXX";
  if (server.Display().empty() || !mkdtemp(home)) return;
  pid_t pid = fork();
  if (pid == 0) {
    setenv("DISPLAY", server.Display().c_str(), 1);
    setenv("HOME", home, 1);
    setenv("XDG_CONFIG_HOME", home, 1);
    setenv("XDG_RUNTIME_DIR", home, 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    dup2(devnull, 2);
    execl(o.binary.c_str(), o.binary.c_str(), run.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::this_thread::sleep_for(std::chrono::seconds(3));
  auto t0 = std::chrono::steady_clock::now();
  server.Kill(sig);
  int status = 0;
  pid_t done = 0;
  while ((done = waitpid(pid, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() - t0 < std::chrono::seconds(10))
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  std::ifstream ini(std::string(home) + "/fennimaw/fenmaw.ini");
  std::string text((std::istreambuf_iterator<char>(ini)), std::istreambuf_iterator<char>());
  std::filesystem::remove_all(home);
  std::printf("pattern %s, server ended by signal %d: %s after %.1f ms, status %d, settings %s\n",
              run.c_str(), sig, done ? "ended" : "STILL RUNNING", ms,
              WIFEXITED(status) ? WEXITSTATUS(status) : -1,
              text.find("Pattern=" + run) != std::string::npos ? "saved" : "NOT saved");
  std::fflush(stdout);
}

int Usage() {
  std::fprintf(stderr,
               "usage: fennimaw_bench_x11 --binary FENNIMAW [--seconds N] [--runs 4,2,3,1,bare]\n"
               "       [--windows N] [--size WxH] [--server-loss]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  bool serverLoss = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--bare-loop") return BareLoop(std::atof(value().c_str()));
    if (a == "--server-loss") serverLoss = true;
    else if (a == "--binary") o.binary = value();
    else if (a == "--seconds") o.seconds = std::atof(value().c_str());
    else if (a == "--windows") o.windows = std::atoi(value().c_str());
    else if (a == "--size") std::sscanf(value().c_str(), "%dx%d", &o.width, &o.height);
    else if (a == "--runs") {
      o.runs.clear();
      std::stringstream list(value());
      std::string item;
      while (std::getline(list, item, ',')) o.runs.push_back(item);
    } else return Usage();
  }
  if (o.binary.empty() || o.seconds <= 0) return Usage();
  if (serverLoss) {
    for (const std::string& run : o.runs)
      if (run != "bare")
        for (int sig : {SIGTERM, SIGKILL}) ServerLoss(o, run, sig);
    return 0;
  }
  std::string self = std::filesystem::canonical("/proc/self/exe");
  std::printf("Xvfb %dx%d, %d windows of another client, %.0f s measured per run after 3 s of "
              "warm-up; CPU from /proc/<pid>/task/*/schedstat\n\n",
              o.width, o.height, o.windows, o.seconds);
  std::printf("%-10s %7s %9s %9s %10s %10s %9s %9s %8s %8s\n", "run", "Steps", "prog s",
              "X s", "prog us/St", "X us/St", "block/St", "reply/St", "sleep/St", "VmHWM MB");
  std::vector<Result> results;
  for (const std::string& run : o.runs) {
    Result r = RunOne(o, run, self);
    results.push_back(r);
    if (!r.ok && r.steps == 0) {
      std::printf("%-10s failed: %s\n", r.name.c_str(), r.note.c_str());
      continue;
    }
    std::printf("%-10s %7.0f %9.3f %9.3f %10.1f %10.1f %9.3f %9.3f %8.3f %8.1f %s\n",
                r.name.c_str(), r.steps, r.cpuSeconds, r.serverSeconds,
                r.cpuSeconds * 1e6 / r.steps, r.serverSeconds * 1e6 / r.steps, r.blockingPerStep,
                r.repliesPerStep, r.sleepsPerStep, r.peakKb / 1024.0, r.note.c_str());
    std::fflush(stdout);
  }
  const Result* block = nullptr;
  const Result* bare = nullptr;
  for (const Result& r : results) {
    if (r.name == "pattern 4" && r.steps) block = &r;
    if (r.name == "bare loop" && r.steps) bare = &r;
  }
  if (block && bare && bare->cpuSeconds > 0 && bare->serverSeconds > 0) {
    std::printf("\nBlock Step against the bare loop: program %.2fx, X server %.2fx, both %.2fx\n",
                (block->cpuSeconds / block->steps) / (bare->cpuSeconds / bare->steps),
                (block->serverSeconds / block->steps) / (bare->serverSeconds / bare->steps),
                ((block->cpuSeconds + block->serverSeconds) / block->steps) /
                    ((bare->cpuSeconds + bare->serverSeconds) / bare->steps));
  }
  for (const Result& r : results)
    if (!r.ok) return 1;
  return 0;
}
