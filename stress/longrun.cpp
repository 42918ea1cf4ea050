// The long run: every pattern for a million Steps on the headless desktop while other windows
// appear, move, hide and vanish every few Steps and the cursor wanders, then ten thousand
// pattern switches. Built with ASan (tools/longrun), so a fault or a leak ends it; and the
// layer's live objects must be the same before and after each part, and flat while it runs.
//
//   fm_longrun [--part all|Drain|Quix|Nyoro|Block|switches] [--steps N] [--switches N]
//              [--seed N] [--size WxH]
// One part per process lets tools/longrun run the parts side by side.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "resources/resources.h"
#include "settings/settings.h"
#include "shell/mainwnd.h"
#include "shell/patterns.h"
#include "win/diagnostics.h"
#include "win/headless/headless.h"
#include "win/win.h"

namespace {

namespace headless = win::headless;

struct Options {
  long steps = 1000000;
  long switches = 10000;
  unsigned seed = 1;
  int width = 640;
  int height = 480;
  std::string part = "all";
};

bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const char* value = argv[i + 1];
    if (name == "--steps") o.steps = std::atol(value);
    else if (name == "--switches") o.switches = std::atol(value);
    else if (name == "--part") o.part = value;
    else if (name == "--seed") o.seed = static_cast<unsigned>(std::strtoul(value, nullptr, 10));
    else if (name == "--size") {
      if (std::sscanf(value, "%dx%d", &o.width, &o.height) != 2) return false;
    } else return false;
  }
  const bool knownPart = o.part == "all" || o.part == "switches" || o.part == "Drain" ||
                         o.part == "Quix" || o.part == "Nyoro" || o.part == "Block";
  return argc % 2 == 1 && knownPart && o.steps >= 0 && o.switches >= 0 && o.width > 0 && o.height > 0;
}

const char* const KindNames[] = {"Window", "DC", "Pen", "Brush", "Bitmap", "Region", "Icon",
                                 "Cursor"};

std::string Describe(const win::LiveCounts& c) {
  std::string s;
  for (int k = 0; k < static_cast<int>(win::ObjectKind::Count); ++k) {
    if (!s.empty()) s += " ";
    s += std::string(KindNames[k]) + "=" + std::to_string(c.counts[k]);
  }
  return s;
}

// The counts without the windows, whose number the run itself changes.
win::LiveCounts WithoutWindows(win::LiveCounts c) {
  c.counts[static_cast<int>(win::ObjectKind::Window)] = 0;
  return c;
}

int Total(const win::LiveCounts& c) {
  int total = 0;
  for (int n : c.counts) total += n;
  return total;
}

// The other programs' windows and the cursor, changed at random between Steps.
class Weather {
 public:
  Weather(unsigned seed, int width, int height) : random_(seed), width_(width), height_(height) {}

  void Change() {
    const int what = Pick(0, 9);
    if (windows_.size() < 3 || (what == 0 && windows_.size() < 12)) {
      windows_.push_back(headless::PlaceWindow(RandomRect(), Pick(0, 3) != 0, "other"));
      ++placed_;
    } else if (what <= 4) {
      const HWND w = windows_[Pick(0, static_cast<int>(windows_.size()) - 1)];
      const RECT rc = RandomRect();
      MoveWindow(w, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, TRUE);
      ++moved_;
    } else if (what <= 7) {
      const HWND w = windows_[Pick(0, static_cast<int>(windows_.size()) - 1)];
      ShowWindow(w, IsWindowVisible(w) ? SW_HIDE : SW_SHOWNORMAL);
      ++shown_;
    } else {
      const int i = Pick(0, static_cast<int>(windows_.size()) - 1);
      DestroyWindow(windows_[i]);
      windows_.erase(windows_.begin() + i);
      ++destroyed_;
    }
  }

  void MoveCursor() {
    // Mostly small moves, now and then a jump, sometimes off the desktop's edge.
    if (Pick(0, 15) == 0) {
      cursor_ = {Pick(-20, width_ + 20), Pick(-20, height_ + 20)};
    } else {
      cursor_.x += Pick(-12, 12);
      cursor_.y += Pick(-12, 12);
    }
    headless::SetCursor(cursor_);
  }

  void Clear() {
    for (HWND w : windows_) DestroyWindow(w);
    destroyed_ += static_cast<long>(windows_.size());
    windows_.clear();
  }

  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  std::string Figures() const {
    return std::to_string(placed_) + " windows placed, " + std::to_string(moved_) + " moves, " +
           std::to_string(shown_) + " shows and hides, " + std::to_string(destroyed_) +
           " destroyed";
  }

 private:
  RECT RandomRect() {
    const int w = Pick(8, width_ / 2), h = Pick(8, height_ / 2);
    const int x = Pick(-w / 2, width_ - w / 2), y = Pick(-h / 2, height_ - h / 2);
    return {x, y, x + w, y + h};
  }

  std::mt19937 random_;
  int width_, height_;
  POINT cursor_{0, 0};
  std::vector<HWND> windows_;
  long placed_ = 0, moved_ = 0, shown_ = 0, destroyed_ = 0;
};

long StepsSoFar() { return headless::TimerMessagesDispatched(); }

// Runs the message loop until `steps` more timer messages have been dispatched, changing the
// weather every few of them. Returns false when the pattern stopped stepping.
bool RunSteps(long steps, Weather& weather, std::vector<win::LiveCounts>* samples) {
  const long end = StepsSoFar() + steps;
  long idle = 0;
  while (StepsSoFar() < end) {
    const long before = StepsSoFar();
    const int chunk = weather.Pick(1, 5);
    while (StepsSoFar() < std::min(end, before + chunk)) {
      headless::RunFor(10);
      if (++idle > 100000) return false;  // ten thousand virtual seconds without a Step
    }
    idle = 0;
    weather.Change();
    weather.MoveCursor();
    if (samples && StepsSoFar() / 10000 != before / 10000) samples->push_back(win::CountLiveObjects());
    // Beeps are recorded; a million Steps of them would only measure the record.
    headless::ClearBeeps();
  }
  return true;
}

const char* const PatternNames[] = {"", "Drain", "Quix", "Nyoro", "Block"};

int Run(const Options& o) {
  char root[] = "/tmp/fennimaw-longrun-XXXXXX";
  if (!::mkdtemp(root)) return 2;
  ::setenv("XDG_CONFIG_HOME", root, 1);
  const std::string folder = std::string(root) + "/fennimaw";
  ::mkdir(folder.c_str(), 0700);
  // The Block game brings its blocks back when they are all gone, and beeps, so that a
  // million Steps keep knocking blocks out.
  std::ofstream(folder + "/" + SettingsFile)
      << "[Block]\nAtAllClear=2\nBeepOnBlock=1\nBeepOnWall=1\nBeepOnCursor=1\nBlockLines=4\n";

  headless::Options desktop;
  desktop.width = o.width;
  desktop.height = o.height;
  desktop.timeOfDay = static_cast<long>(o.seed);
  headless::Install(desktop);
  SetProgramResources(&ProgramResourceTable);
  RegisterMainClass(GetProgramInstance());
  if (!InstanceStartup(GetProgramInstance(), "0")) {
    std::printf("longrun: start-up failed\n");
    return 1;
  }
  const win::LiveCounts baseline = win::CountLiveObjects();
  std::printf("longrun: %dx%d desktop, seed %u; live objects with no pattern: %s\n", o.width,
              o.height, o.seed, Describe(baseline).c_str());

  Weather weather(o.seed, o.width, o.height);
  bool failed = false;
  const auto started = std::chrono::steady_clock::now();
  for (SHORT pattern = 1; pattern <= PatternCount; ++pattern) {
    if (o.part != "all" && o.part != PatternNames[pattern]) continue;
    const auto t0 = std::chrono::steady_clock::now();
    if (!SelectPattern(pattern)) {
      std::printf("longrun: %s did not start\n", PatternNames[pattern]);
      failed = true;
      continue;
    }
    const long first = StepsSoFar();
    std::vector<win::LiveCounts> samples;
    const bool stepping = RunSteps(o.steps, weather, &samples);
    const long steps = StepsSoFar() - first;
    win::LiveCounts low = WithoutWindows(samples.empty() ? win::CountLiveObjects() : samples[0]);
    win::LiveCounts high = low;
    for (const win::LiveCounts& s : samples) {
      const win::LiveCounts c = WithoutWindows(s);
      if (Total(c) < Total(low)) low = c;
      if (Total(c) > Total(high)) high = c;
    }
    const win::LiveCounts last = WithoutWindows(win::CountLiveObjects());
    SelectPattern(0);
    weather.Clear();
    headless::RunFor(100);
    const win::LiveCounts after = win::CountLiveObjects();
    const bool flat = low == high && high == last;
    const bool back = after == baseline;
    std::printf("longrun: %-5s %ld Steps in %.1f s; live objects while it ran (windows aside): "
                "%s, %s; after its Stop: %s\n",
                PatternNames[pattern], steps,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(),
                Describe(last).c_str(), flat ? "flat" : ("from " + Describe(low) + " to " +
                                                         Describe(high)).c_str(),
                back ? "as before it started" : Describe(after).c_str());
    if (!stepping || steps < o.steps || !flat || !back) failed = true;
    if (!stepping) std::printf("longrun: %s stopped stepping\n", PatternNames[pattern]);
  }

  // Switches: any pattern, or none, after a few Steps of the one before.
  if (o.part == "all" || o.part == "switches") {
    const auto t0 = std::chrono::steady_clock::now();
    long switchSteps = 0, withPattern = 0;
    for (long i = 0; i < o.switches; ++i) {
      SelectPattern(ToShort(weather.Pick(0, PatternCount)));
      if (CurrentPattern == 0) {
        weather.Change();
        continue;
      }
      ++withPattern;
      const long before = StepsSoFar();
      RunSteps(weather.Pick(0, 6), weather, nullptr);
      switchSteps += StepsSoFar() - before;
    }
    SelectPattern(0);
    weather.Clear();
    headless::RunFor(100);
    const win::LiveCounts after = win::CountLiveObjects();
    std::printf("longrun: %ld switches (%ld to a pattern, %ld Steps between them) in %.1f s; "
                "live objects after: %s\n",
                o.switches, withPattern, switchSteps,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(),
                after == baseline ? "as at the start" : Describe(after).c_str());
    if (!(after == baseline)) failed = true;
  }

  ShutDown();
  std::printf("longrun: %s; cursor moved every few Steps; %.1f s in all\n",
              weather.Figures().c_str(),
              std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  std::filesystem::remove_all(root);
  std::printf("longrun: %s\n", failed ? "FAILED" : "passed (leaks are checked at exit)");
  return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: fm_longrun [--part all|Drain|Quix|Nyoro|Block|switches] [--steps N] "
                 "[--switches N] [--seed N] [--size WxH]\n");
    return 2;
  }
  return Run(options);
}
