// The cost meter: plain process-wide numbers, so that the report at exit needs nothing that
// static destruction may already have taken down.
#include "win/x11/x11_counts.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include <sys/resource.h>

namespace win::x11 {

namespace {

// Step 1 paints the board and the first rebuilds; the figures start after the warm-up.
constexpr std::uint64_t kWarmUpSteps = 5;

// One reading of the running totals and both clocks; the report is the difference between two of
// them.
struct Sample {
  std::uint64_t steps = 0, sleeps = 0;
  ConnectionCounts connection;
  std::uint64_t cpuMicros = 0, wallMillis = 0;
};

struct Meter {
  bool on = false;
  std::uint64_t steps = 0, sleeps = 0;
  // A copy of the caller's latest totals, so the report needs no open connection.
  ConnectionCounts connection;
  bool warm = false;
  Sample atWarmUp;
};
Meter meter;

// User plus system time of the whole process, all threads included.
std::uint64_t CpuMicros() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return std::uint64_t(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000000u +
         std::uint64_t(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// The steady clock's epoch is arbitrary, so only the difference between two readings means
// anything.
std::uint64_t WallMillis() {
  return std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count());
}

// The values fill Sample by position: reordering its fields means reordering these.
Sample Take() {
  return Sample{meter.steps, meter.sleeps, meter.connection, CpuMicros(), WallMillis()};
}

void Report() {
  Sample end = Take();
  // A run that ends before the warm-up is measured against itself: after 3 Steps, steps=0 but
  // total_steps=3.
  Sample from = meter.warm ? meter.atWarmUp : end;
  std::fprintf(stderr,
               "fennimaw-x11-counts steps=%" PRIu64 " sleeps=%" PRIu64 " replies=%" PRIu64
               " blocking_waits=%" PRIu64 " pointer_late=%" PRIu64 " cpu_us=%" PRIu64 " wall_ms=%" PRIu64
               " total_steps=%" PRIu64 " total_replies=%" PRIu64 " total_blocking_waits=%" PRIu64
               "\n",
               end.steps - from.steps, end.sleeps - from.sleeps,
               end.connection.replies - from.connection.replies,
               end.connection.blockingWaits - from.connection.blockingWaits,
               end.connection.pointerLate - from.connection.pointerLate,
               end.cpuMicros - from.cpuMicros, end.wallMillis - from.wallMillis, end.steps,
               end.connection.replies, end.connection.blockingWaits);
}

}  // namespace

void StartCostMeter() {
  // Checking `on` first keeps a second call from registering the report twice. A variable set to
  // nothing still counts as set.
  if (meter.on || !std::getenv("FENNIMAW_X11_COUNTS")) return;
  meter.on = true;
  std::atexit(Report);
}

void MeterStep(const ConnectionCounts& now) {
  if (!meter.on) return;
  ++meter.steps;
  // `now` is a running total, so it replaces the old one, and does so before Take copies it into
  // the baseline.
  meter.connection = now;
  // The fifth Step belongs to the baseline: 105 Steps in all report steps=100.
  if (!meter.warm && meter.steps == kWarmUpSteps) {
    meter.warm = true;
    meter.atWarmUp = Take();
  }
}

void MeterSleep(const ConnectionCounts& now) {
  if (!meter.on) return;
  ++meter.sleeps;
  // Refreshed here too, so replies read since the last Step reach the report.
  meter.connection = now;
}

}  // namespace win::x11
