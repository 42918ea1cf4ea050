// The desktop benchmark: each pattern, a bare drawing loop to compare the Steps with, and the
// programs a user would pick instead, each on an Xvfb of its own in the same scene (a few
// ordinary windows, the pointer still unless asked to move), in interleaved rounds with the
// server pinned to one core and the client to another, so that the machine's drift falls on
// every run alike. The CPU of the program and of the server comes from the scheduler's own run
// time per thread, wake-ups from its voluntary context switches, the Steps and round trips from
// the program's own counters; the server's cost is taken above an idle run of the same scene in
// the same round. Every run starts and ends its own server and program and leaves no process.
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "scene.h"

int BareLoop(double seconds, int periodMs);  // bare_loop.cpp

// The bare loops: at the Block Step's 50 ms, and at the other patterns' periods, whose longer
// sleep leaves colder caches to wake to.
int BarePeriodMs(const std::string& run) {
  if (run == "bare") return 50;
  if (run == "bare100") return 100;
  if (run == "bare300") return 300;
  return 0;
}

namespace {

using bench::Churner;
using bench::PointerMover;
using bench::WindowsClient;
using bench::Xvfb;

struct Options {
  std::string binary;
  double seconds = 60;
  std::vector<std::string> runs{"4", "2", "3", "1", "bare", "crowd", "churn"};
  int rounds = 5;
  bool movePointer = false;
  int serverCpu = -1, clientCpu = -1;  // -1: the machine's last two cores
  int crowdWindows = 1000;
  int width = 1920, height = 1080, windows = 6;
  bool peers = true;
  int churnWindows = 2000;
  double churnRate = 2700;
  std::string seed = "1";
  std::string perfDir;
  double warmUp = 3;
  std::vector<std::string> wrap;  // put before our program's command line, e.g. valgrind
};

// The patterns by number, with the Step interval they ask for and the peer they are set beside.
struct PatternRow {
  const char* key;
  const char* name;
  // Shown in the table only; the Step rates in the results come from the program's own counters.
  int intervalMs;
  // Must name a row of kPeers: main and PrintTable use what FindPeer returns without testing for
  // null.
  const char* peer;
};
const PatternRow kPatterns[] = {
    {"4", "Block", 50, "xpenguins"},
    {"3", "Nyoro", 300, "xpenguins"},
    {"1", "Drain", 100, "decayscreen"},
    {"2", "Quix", 100, "qix"},
};

// The peers, as the user would run them on the root window, each at about the rate of the
// pattern it stands beside; its frames a second are taken as its nominal rate.
struct PeerRow {
  const char* key;
  const char* label;
  double frameMs;
  std::vector<std::string> argv;
};
const PeerRow kPeers[] = {
    {"xpenguins", "xpenguins -m 50", 50, {"xpenguins", "-q", "-m", "50"}},
    {"decayscreen", "decayscreen -root -mode in (100 ms)", 100,
     {"/usr/libexec/xscreensaver/decayscreen", "-root", "-mode", "in", "-delay", "100000"}},
    {"qix", "qix -root -delay 100000", 100,
     {"/usr/libexec/xscreensaver/qix", "-root", "-delay", "100000"}},
};

// Null for "bare", "churn" and unknown keys, so callers also use it to ask whether a run is a
// pattern at all.
const PatternRow* FindPattern(const std::string& key) {
  for (const PatternRow& p : kPatterns)
    if (key == p.key) return &p;
  return nullptr;
}

const PeerRow* FindPeer(const std::string& key) {
  for (const PeerRow& p : kPeers)
    if (key == p.key) return &p;
  return nullptr;
}

// A name with a slash is tested as it stands, any other in each folder of PATH and then in
// /usr/games. An unset PATH leaves just that last folder, and empty entries are passed over.
bool Installed(const std::string& program) {
  if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::stringstream dirs(std::string(path ? path : "") + ":/usr/games");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

// What one run starts on its server; an empty argv is the idle scene.
struct Subject {
  std::string key;
  std::vector<std::string> argv;
  bool counts = false;  // prints the program's counts at exit
  int churnWindows = 0;
  double churnRate = 0;
  double frameMs = 0;  // a peer's nominal frame interval: its Steps
};

struct Result {
  std::string key;
  bool ok = false;
  std::string note;
  double window = 0;                 // seconds measured
  double own = 0, server = 0;        // CPU seconds in the window
  double serverAbove = 0;            // the server's, less an idle scene's
  double steps = 0, stepsPerSecond = 0;
  double wakeups = 0;                // voluntary context switches in the window, all threads
  double blockingPerStep = 0, repliesPerStep = 0, sleepsPerStep = 0;
  int churnWindows = 0;
  double churnPerSecond = 0;
  long peakKb = 0;
};

// Time on the CPU of all of a process's threads, in seconds: schedstat counts nanoseconds,
// where /proc/<pid>/stat and getrusage count clock ticks.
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

long StatusField(const std::string& path, const std::string& key) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key + ":", 0) == 0) return std::atol(line.c_str() + key.size() + 1);
  return 0;
}

long StatusKb(pid_t pid, const std::string& key) {
  return StatusField("/proc/" + std::to_string(pid) + "/status", key);
}

// Each sleep of a thread is one voluntary context switch, so their sum over the threads counts
// the process's wake-ups.
double Wakeups(pid_t pid) {
  double total = 0;
  std::error_code ec;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec))
    total += double(StatusField(task.path() / "status", "voluntary_ctxt_switches"));
  return total;
}

// Every thread the process has now on one core (a server's threads start with it).
void Pin(pid_t pid, int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  std::error_code ec;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec))
    sched_setaffinity(std::atoi(task.path().filename().c_str()), sizeof set, &set);
}

std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// A file that cannot be opened gives an empty string, which ServerLoss then reports as settings
// not saved.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Reads the last counts line, so whatever the program wrote to stderr before it does no harm.
// "steps=1200 sleeps=1200" becomes two entries with their values still text, and words without an
// equals sign are dropped. An empty map means that there was no such line.
std::map<std::string, std::string> ParseCounts(const std::string& text) {
  std::map<std::string, std::string> fields;
  std::size_t at = text.rfind("fennimaw-x11-counts ");
  if (at == std::string::npos) return fields;
  // Without a newline at the end, find gives npos and the length becomes larger than what is left,
  // which substr cuts down to the end of the text.
  std::istringstream line(text.substr(at, text.find('\n', at) - at));
  std::string word;
  line >> word;
  while (line >> word) {
    std::size_t eq = word.find('=');
    if (eq != std::string::npos) fields[word.substr(0, eq)] = word.substr(eq + 1);
  }
  return fields;
}

// Asks politely, then firmly: a peer that ignores SIGTERM must not outlive its run.
int Stop(pid_t pid) {
  kill(pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 500; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return status;
}

pid_t Spawn(const std::vector<std::string>& argv, const std::string& display,
            const std::string& home, const std::string& errPath, bool counts, int cpu) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  // Before exec, so that every thread the program starts inherits the core.
  Pin(getpid(), cpu);
  setenv("DISPLAY", display.c_str(), 1);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
  if (counts) setenv("FENNIMAW_X11_COUNTS", "1", 1);
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(err, 2);
  int devnull = open("/dev/null", O_WRONLY);
  dup2(devnull, 1);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

// perf sampling one process for the measured window, into DIR/NAME.data; the stacks are
// unwound from DWARF, as the libraries keep no frame pointers.
pid_t StartPerf(const std::string& dir, const std::string& name, pid_t target, double seconds) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  std::string log = dir + "/" + name + ".log", data = dir + "/" + name + ".data";
  int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(out, 1);
  dup2(out, 2);
  std::string p = std::to_string(target), s = std::to_string(seconds);
  execlp("perf", "perf", "record", "-q", "-F", "2000", "-e", "cpu-clock", "--call-graph", "dwarf,16384", "-p",
         p.c_str(),
         "-o", data.c_str(), "--", "sleep", s.c_str(), static_cast<char*>(nullptr));
  _exit(127);
}

Result RunOne(const Options& o, const Subject& subject, double idleServerPerSecond) {
  Result r;
  r.key = subject.key;
  r.churnWindows = subject.churnWindows;
  Xvfb server(o.width, o.height);
  if (server.Display().empty()) {
    r.note = "Xvfb did not start";
    return r;
  }
  Pin(server.Pid(), o.serverCpu);
  WindowsClient windows(server.Display(), o.width, o.height, o.windows);
  std::unique_ptr<PointerMover> pointer;
  if (o.movePointer) pointer = std::make_unique<PointerMover>(server.Display(), o.width, o.height);
  if (!windows.Ok() || (pointer && !pointer->Ok())) {
    r.note = "no connection to Xvfb, or no XTEST";
    return r;
  }
  std::unique_ptr<Churner> churn;
  if (subject.churnWindows > 0) {
    churn = std::make_unique<Churner>(server.Display(), o.width, o.height, subject.churnWindows,
                                      subject.churnRate);
    if (!churn->Ok()) {
      r.note = "the churning client could not connect";
      return r;
    }
  }
  char home[] = "/tmp/fennimaw-bench-x11-XXXXXX";
  if (!mkdtemp(home)) {
    r.note = "no temporary folder";
    return r;
  }
  std::string errPath = std::string(home) + "/stderr";
  // Warm-up before the window opens: start-up and the first Steps are not counted.
  const double warmUp = o.warmUp;
  pid_t pid = -1;
  if (!subject.argv.empty())
    pid = Spawn(subject.argv, server.Display(), home, errPath, subject.counts, o.clientCpu);
  std::this_thread::sleep_for(std::chrono::duration<double>(warmUp));
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) {
    r.note = "ended during the warm-up: " + Trim(ReadFile(errPath));
    std::filesystem::remove_all(home);
    return r;
  }
  std::vector<pid_t> perf;
  if (!o.perfDir.empty() && pid > 0) {
    perf.push_back(StartPerf(o.perfDir, subject.key + "-own", pid, o.seconds));
    perf.push_back(StartPerf(o.perfDir, subject.key + "-xvfb", server.Pid(), o.seconds));
  }
  // What the server does for the sweep depends on where the pointer goes, more than a pattern
  // costs it: each measured window, the idle scene's too, sees the sweep from its start.
  if (pointer) pointer->Restart();
  double own0 = pid > 0 ? CpuSeconds(pid) : 0, server0 = CpuSeconds(server.Pid());
  double wake0 = pid > 0 ? Wakeups(pid) : 0;
  std::uint64_t churn0 = churn ? churn->Created() : 0;
  auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(o.seconds));
  double own1 = pid > 0 ? CpuSeconds(pid) : 0, server1 = CpuSeconds(server.Pid());
  double wake1 = pid > 0 ? Wakeups(pid) : 0;
  std::uint64_t churn1 = churn ? churn->Created() : 0;
  auto t1 = std::chrono::steady_clock::now();
  for (pid_t p : perf) waitpid(p, nullptr, 0);
  r.window = std::chrono::duration<double>(t1 - t0).count();
  r.own = own1 - own0;
  r.server = server1 - server0;
  r.wakeups = wake1 - wake0;
  r.serverAbove = r.server - idleServerPerSecond * r.window;
  r.churnPerSecond = double(churn1 - churn0) / r.window;
  if (pid <= 0) {
    r.ok = true;
    std::filesystem::remove_all(home);
    return r;
  }
  r.peakKb = StatusKb(pid, "VmHWM");
  status = Stop(pid);
  int exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::string err = ReadFile(errPath);
  std::filesystem::remove_all(home);
  r.ok = exitCode == 0;
  // A peer may end on SIGTERM by the signal itself; that is its own way, not a failure.
  if (!subject.counts && WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) r.ok = true;
  if (!r.ok) r.note = "exit status " + std::to_string(exitCode);
  if (!subject.counts) {
    r.stepsPerSecond = 1000 / subject.frameMs;
    r.steps = r.window * r.stepsPerSecond;
    return r;
  }
  auto counts = ParseCounts(err);
  if (counts.empty() || !std::stoull(counts["steps"])) {
    r.ok = false;
    r.note = "no counts from the run: " + Trim(err);
    return r;
  }
  double steps = std::stod(counts["steps"]);
  double wallMs = std::stod(counts["wall_ms"]);
  r.stepsPerSecond = steps * 1000 / wallMs;
  r.steps = r.window * r.stepsPerSecond;
  r.blockingPerStep = std::stod(counts["blocking_waits"]) / steps;
  r.repliesPerStep = std::stod(counts["replies"]) / steps;
  r.sleepsPerStep = std::stod(counts["sleeps"]) / steps;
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
  // Gives the pattern time to start and take its first Steps before the server goes.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  auto t0 = std::chrono::steady_clock::now();
  server.Kill(sig);
  int status = 0;
  pid_t done = 0;
  // Looks every 200 us, which sets how fine the time shown can be, and gives up after 10 s.
  while ((done = waitpid(pid, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() - t0 < std::chrono::seconds(10))
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  // Still 0 when the 10 s ran out. The program is then killed and reaped so that none is left
  // behind, and its status shows as -1.
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  // The folder was new and empty, so a file found here was written during this run; it counts as
  // saved when it names the pattern that was started.
  std::string text = ReadFile(std::string(home) + "/fennimaw/fenmaw.ini");
  std::filesystem::remove_all(home);
  std::printf("pattern %s, server ended by signal %d: %s after %.1f ms, status %d, settings %s\n",
              run.c_str(), sig, done ? "ended" : "STILL RUNNING", ms,
              WIFEXITED(status) ? WEXITSTATUS(status) : -1,
              text.find("Pattern=" + run) != std::string::npos ? "saved" : "NOT saved");
  std::fflush(stdout);
}

// A pattern is shown by its name and key, as "Block (4)", everything else by its key.
std::string RunName(const std::string& key) {
  if (const PatternRow* p = FindPattern(key)) return std::string(p->name) + " (" + key + ")";
  return key;
}

void PrintDetail(int round, const Result& r) {
  if (!r.ok && r.window == 0) {
    std::printf("%2d %-12s failed: %s\n", round, RunName(r.key).c_str(), r.note.c_str());
    std::fflush(stdout);
    return;
  }
  std::printf("%2d %-12s %8.3f %8.3f %8.3f", round, RunName(r.key).c_str(), r.own, r.server,
              r.serverAbove);
  if (r.steps > 0)
    std::printf(" %7.0f %7.2f %9.1f %9.1f %7.2f %8.3f %8.3f %8.3f", r.steps, r.stepsPerSecond,
                r.own * 1e6 / r.steps, r.serverAbove * 1e6 / r.steps, r.wakeups / r.steps,
                r.blockingPerStep, r.repliesPerStep, r.sleepsPerStep);
  else
    std::printf(" %7s %7s %9s %9s %7s %8s %8s %8s", "-", "-", "-", "-", "-", "-", "-", "-");
  if (r.peakKb) std::printf(" %9.1f", r.peakKb / 1024.0);
  else std::printf(" %9s", "-");
  if (r.churnPerSecond > 0) std::printf("  churn %.0f windows/s", r.churnPerSecond);
  if (!r.note.empty()) std::printf("  %s", r.note.c_str());
  std::printf("\n");
  std::fflush(stdout);
}

// A run's figures a Step: own and X (above idle) microseconds, wake-ups; and CPU seconds a
// minute of running, own + X.
double OwnPerStep(const Result& r) { return r.own * 1e6 / r.steps; }
double XPerStep(const Result& r) { return r.serverAbove * 1e6 / r.steps; }
double BothPerStep(const Result& r) { return OwnPerStep(r) + XPerStep(r); }
double WakeupsPerStep(const Result& r) { return r.wakeups / r.steps; }
double PerMinute(const Result& r) { return (r.own + r.serverAbove) * 60 / r.window; }

// The median of the rounds and their range, as "m [lo–hi]".
std::string Spread(std::vector<double> v, const char* format) {
  if (v.empty()) return "-";
  std::sort(v.begin(), v.end());
  std::size_t n = v.size();
  double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  char m[32], lo[32], hi[32], text[112];
  std::snprintf(m, sizeof m, format, median);
  std::snprintf(lo, sizeof lo, format, v.front());
  std::snprintf(hi, sizeof hi, format, v.back());
  std::snprintf(text, sizeof text, "%s [%s-%s]", m, lo, hi);
  return text;
}

struct Round {
  std::map<std::string, Result> runs;  // the runs that succeeded and counted Steps
  const Result* Find(const std::string& key) const {
    auto it = runs.find(key);
    return it != runs.end() ? &it->second : nullptr;
  }
};

void PrintSummary(const std::vector<std::string>& order, const std::vector<Round>& rounds) {
  std::printf("\nMedian of %zu rounds [range]; X is the server above the median of the rounds' "
              "idle scenes\n",
              rounds.size());
  std::printf("%-14s %-24s %-24s %-24s %-20s %s\n", "run", "own us/Step", "X us/Step",
              "own+X s/min", "wake-ups/Step", "peak RSS MiB");
  for (const std::string& key : order) {
    std::vector<double> own, x, minute, wake;
    long peak = 0;
    for (const Round& round : rounds)
      if (const Result* r = round.Find(key)) {
        own.push_back(OwnPerStep(*r));
        x.push_back(XPerStep(*r));
        minute.push_back(PerMinute(*r));
        wake.push_back(WakeupsPerStep(*r));
        peak = std::max(peak, r->peakKb);
      }
    if (own.empty()) continue;
    std::printf("%-14s %-24s %-24s %-24s %-20s %.1f\n", RunName(key).c_str(),
                Spread(own, "%.1f").c_str(), Spread(x, "%.1f").c_str(),
                Spread(minute, "%.3f").c_str(), Spread(wake, "%.2f").c_str(), peak / 1024.0);
  }
  // Each ratio is taken within a round, between runs a few seconds apart, then summarised.
  struct RatioRow {
    const char* what;
    const char* goal;
    const char* a;
    const char* b;
    double (*figure)(const Result&);  // the ratio is a's figure over b's
  };
  const RatioRow kRatios[] = {
      {"Block / bare loop, own + X a Step", "<= 1.15", "4", "bare", BothPerStep},
      {"Drain / bare loop, own a Step", "<= 1.3", "1", "bare", OwnPerStep},
      {"Quix / bare loop, own a Step", "<= 1.3", "2", "bare", OwnPerStep},
      {"Quix / bare loop, X a Step", "<= 1.2", "2", "bare", XPerStep},
      {"Quix / qix, own + X a minute", "<= 0.25", "2", "qix", PerMinute},
      {"Nyoro / bare loop, own a Step", "<= 2", "3", "bare", OwnPerStep},
      {"Nyoro / bare loop, X a Step", "<= 2", "3", "bare", XPerStep},
      {"Block among the crowd / Block, own", "<= 1.5", "crowd", "4", OwnPerStep},
      {"Block / xpenguins, own + X a minute", "", "4", "xpenguins", PerMinute},
      {"Drain / bare loop at 100 ms, own a Step", "", "1", "bare100", OwnPerStep},
      {"Quix / bare loop at 100 ms, own a Step", "", "2", "bare100", OwnPerStep},
      {"Quix / bare loop at 100 ms, X a Step", "", "2", "bare100", XPerStep},
      {"Nyoro / bare loop at 300 ms, own a Step", "", "3", "bare300", OwnPerStep},
      {"Nyoro / bare loop at 300 ms, X a Step", "", "3", "bare300", XPerStep},
  };
  std::printf("\n%-40s %-24s %s\n", "ratio (within each round)", "median [range]", "goal");
  for (const RatioRow& row : kRatios) {
    std::vector<double> values;
    for (const Round& round : rounds) {
      const Result* a = round.Find(row.a);
      const Result* b = round.Find(row.b);
      if (a && b) values.push_back(row.figure(*a) / row.figure(*b));
    }
    if (!values.empty())
      std::printf("%-40s %-24s %s\n", row.what, Spread(values, "%.2f").c_str(), row.goal);
  }
  std::vector<double> nyoroWake;
  for (const Round& round : rounds)
    if (const Result* r = round.Find("3")) nyoroWake.push_back(WakeupsPerStep(*r));
  if (!nyoroWake.empty())
    std::printf("%-40s %-24s %s\n", "Nyoro wake-ups a Step", Spread(nyoroWake, "%.2f").c_str(),
                "1.0-1.1");
  for (const Round& round : rounds) {
    const Result* churn = round.Find("churn");
    if (!churn || churn->stepsPerSecond <= 0) continue;
    char rate[80] = "standing still";
    if (churn->churnPerSecond > 0)
      std::snprintf(rate, sizeof rate, "%.0f created and as many destroyed a second",
                    churn->churnPerSecond);
    std::printf("\nWindow churn: Block among %d windows, %s: %.2f Steps/s, program %.0f %% "
                "CPU, X %.0f %%\n",
                churn->churnWindows, rate, churn->stepsPerSecond, churn->own * 100 / churn->window,
                churn->server * 100 / churn->window);
  }
}

// The last two cores this process may use: the server's and the client's.
void DefaultCpus(Options& o) {
  cpu_set_t set;
  CPU_ZERO(&set);
  sched_getaffinity(0, sizeof set, &set);
  std::vector<int> cpus;
  for (int i = 0; i < CPU_SETSIZE; ++i)
    if (CPU_ISSET(i, &set)) cpus.push_back(i);
  if (o.serverCpu < 0) o.serverCpu = cpus.size() >= 2 ? cpus[cpus.size() - 2] : cpus.front();
  if (o.clientCpu < 0) o.clientCpu = cpus.back();
}

int Usage(std::FILE* to) {
  std::fprintf(to,
               "usage: fennimaw_bench_x11 --binary FENNIMAW [--seconds N] [--rounds N]\n"
               "       [--runs 4,2,3,1,bare,bare100,bare300,crowd,churn,qix,...] [--no-peers] [--move-pointer]\n"
               "       [--cpus SERVER,CLIENT] [--windows N] [--size WxH] [--crowd-windows N]\n"
               "       [--churn-windows N] [--churn-rate N] [--seed N] [--warm-up S]\n"
               "       [--perf DIR] [--wrap 'COMMAND ARGS'] [--server-loss]\n"
               "Runs --rounds rounds (5), each the idle scene and then every run named, each on\n"
               "its own Xvfb with N ordinary windows (6) and the pointer still; after each\n"
               "pattern, its peer where installed. Prints every run, then the median and range\n"
               "of each figure over the rounds and the ratios between runs of the same round.\n"
               "  --runs        pattern numbers, bare (the bare xcb loop at 50 ms; bare100 and\n"
               "                bare300 at the other patterns' periods), crowd (Block among\n"
               "                --crowd-windows still windows (1000)), churn (Block among\n"
               "                --churn-windows windows (2000), --churn-rate of them (2700)\n"
               "                created and destroyed a second; 0 leaves them still), and\n"
               "                the peers by name (xpenguins, decayscreen, qix)\n"
               "  --move-pointer sweep the pointer over the screen, 50 moves a second (XTEST)\n"
               "  --cpus        the cores the server and the client run on (the last two)\n"
               "  --perf DIR    also record each run with perf into DIR (figures then include\n"
               "                perf's own cost)\n"
               "  --wrap        run our program under COMMAND (e.g. valgrind --tool=callgrind);\n"
               "                the figures are then the wrapper's\n"
               "  --server-loss kill the server under each pattern and show how the program ends\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  bool serverLoss = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--bare-loop") {
      const double seconds = std::atof(value().c_str());
      return BareLoop(seconds, std::atoi(value().c_str()));
    }
    if (a == "--server-loss") serverLoss = true;
    else if (a == "--binary") o.binary = value();
    else if (a == "--seconds") o.seconds = std::atof(value().c_str());
    else if (a == "--rounds") o.rounds = std::atoi(value().c_str());
    else if (a == "--move-pointer") o.movePointer = true;
    else if (a == "--cpus") std::sscanf(value().c_str(), "%d,%d", &o.serverCpu, &o.clientCpu);
    else if (a == "--windows") o.windows = std::atoi(value().c_str());
    else if (a == "--size") std::sscanf(value().c_str(), "%dx%d", &o.width, &o.height);
    else if (a == "--no-peers") o.peers = false;
    else if (a == "--crowd-windows") o.crowdWindows = std::atoi(value().c_str());
    else if (a == "--churn-windows") o.churnWindows = std::atoi(value().c_str());
    else if (a == "--churn-rate") o.churnRate = std::atof(value().c_str());
    else if (a == "--seed") o.seed = value();
    else if (a == "--perf") o.perfDir = value();
    else if (a == "--warm-up") o.warmUp = std::atof(value().c_str());
    else if (a == "--wrap") {
      std::stringstream words(value());
      std::string word;
      while (words >> word) o.wrap.push_back(word);
    }
    else if (a == "--help") return Usage(stdout), 0;
    else if (a == "--runs") {
      o.runs.clear();
      std::stringstream list(value());
      std::string item;
      while (std::getline(list, item, ',')) o.runs.push_back(item);
    } else return Usage(stderr);
  }
  if (o.binary.empty() || o.seconds <= 0 || o.warmUp < 0 || o.churnWindows < 0 ||
      o.churnRate < 0 || o.rounds < 1 || o.crowdWindows < 0)
    return Usage(stderr);
  for (const std::string& run : o.runs)
    if (!FindPattern(run) && !FindPeer(run) && !BarePeriodMs(run) && run != "churn" && run != "crowd") {
      std::fprintf(stderr, "fennimaw_bench_x11: unknown run '%s'\n", run.c_str());
      return 2;
    }
  if (serverLoss) {
    for (const std::string& run : o.runs)
      if (FindPattern(run))
        for (int sig : {SIGTERM, SIGKILL}) ServerLoss(o, run, sig);
    return 0;
  }
  DefaultCpus(o);
  if (!o.perfDir.empty()) std::filesystem::create_directories(o.perfDir);
  std::string self = std::filesystem::canonical("/proc/self/exe");
  std::printf("Xvfb %dx%d on core %d, the client on core %d, no window manager, %d ordinary "
              "windows, the pointer %s; %d rounds, %.0f s measured per run after %.0f s of "
              "warm-up; CPU from /proc/<pid>/task/*/schedstat, wake-ups from voluntary context "
              "switches, peak RSS from VmHWM; load average at start: %s%s\n\n",
              o.width, o.height, o.serverCpu, o.clientCpu, o.windows,
              o.movePointer ? "moving (XTEST)" : "still", o.rounds, o.seconds, o.warmUp,
              Trim(ReadFile("/proc/loadavg")).c_str(),
              o.perfDir.empty() ? "" : "; UNDER PERF, figures include its cost");
  std::printf("%2s %-12s %8s %8s %8s %7s %7s %9s %9s %7s %8s %8s %8s %9s\n", "rd", "run", "own s",
              "X s", "X-idle s", "Steps", "Steps/s", "own us/St", "X us/St", "wake/St",
              "block/St", "reply/St", "sleep/St", "VmHWM MiB");

  std::vector<Subject> plan;
  std::vector<std::string> peersDone;
  auto planPeer = [&](const PeerRow* peer) {
    if (std::find(peersDone.begin(), peersDone.end(), peer->key) != peersDone.end()) return;
    peersDone.push_back(peer->key);
    if (!Installed(peer->argv[0])) {
      std::printf("%-12s not installed (%s)\n", peer->key, peer->argv[0].c_str());
      return;
    }
    plan.push_back(Subject{peer->key, peer->argv, false, 0, 0, peer->frameMs});
  };
  for (const std::string& run : o.runs) {
    if (const PeerRow* peer = FindPeer(run)) {
      planPeer(peer);
      continue;
    }
    Subject s;
    s.key = run;
    if (int period = BarePeriodMs(run)) {
      s.argv = {self, "--bare-loop", std::to_string(o.warmUp + o.seconds + 30),
                std::to_string(period)};
      s.counts = true;
    } else {
      s.argv = o.wrap;
      for (const char* word : {o.binary.c_str(), "--seed", o.seed.c_str()}) s.argv.push_back(word);
      bool block = run == "churn" || run == "crowd";
      s.argv.push_back(block ? "4" : run);
      s.counts = true;
      if (run == "churn") {
        s.churnWindows = o.churnWindows;
        s.churnRate = o.churnRate;
      } else if (run == "crowd") {
        s.churnWindows = o.crowdWindows;
      }
    }
    plan.push_back(s);
    const PatternRow* p = FindPattern(run);
    if (p && o.peers) planPeer(FindPeer(p->peer));
  }

  std::vector<std::string> order;
  for (const Subject& s : plan) order.push_back(s.key);
  std::vector<Round> rounds;
  std::vector<double> idleRates;  // the server's CPU a second in each round's idle scene
  bool failed = false;
  for (int n = 1; n <= o.rounds; ++n) {
    Result idle = RunOne(o, Subject{"idle scene", {}, false, 0, 0, 0}, 0);
    PrintDetail(n, idle);
    if (!idle.ok) return 1;
    double idlePerSecond = idle.server / idle.window;
    idleRates.push_back(idlePerSecond);
    Round round;
    for (const Subject& s : plan) {
      Result r = RunOne(o, s, idlePerSecond);
      PrintDetail(n, r);
      if (!r.ok && s.counts) failed = true;
      if (r.ok && r.steps > 0) round.runs[s.key] = r;
    }
    rounds.push_back(std::move(round));
  }
  // With the pointer moving the idle scene's server costs about what a pattern adds to it, and
  // now and then twice its usual: the summary takes off the median of the rounds' idle scenes.
  std::sort(idleRates.begin(), idleRates.end());
  const std::size_t k = idleRates.size();
  const double idleMedian = k % 2 ? idleRates[k / 2] : (idleRates[k / 2 - 1] + idleRates[k / 2]) / 2;
  for (Round& round : rounds)
    for (auto& [key, r] : round.runs) r.serverAbove = r.server - idleMedian * r.window;
  PrintSummary(order, rounds);
  return failed ? 1 : 0;
}
