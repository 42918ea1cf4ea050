// The time of day and the program's one random generator: the only sources of chance and of
// the wall clock the program has, so that a fixed seed and time (--seed) repeat a run exactly.
#include "win/backend.h"
#include "win/messages/queue_internal.h"

#include <cstdint>
#include <optional>

namespace win {
namespace {

struct ClockState {
  std::uint32_t randomState = 1;
  std::optional<long> fixedTimeOfDay;  // --seed: what every backend's clock says at start
};

ClockState& Clock() {
  // Never destroyed: a shut-down run from an exit handler comes after static destruction.
  static ClockState& state = *new ClockState;
  return state;
}

}  // namespace

void FixTimeOfDay(long seconds) { Clock().fixedTimeOfDay = seconds; }

void ResetClock() { Clock() = ClockState{}; }

}  // namespace win

using namespace win;

// The classic C library generator: the same seed gives the same draws everywhere.
void SeedRandom(UINT seed) { Clock().randomState = seed; }

int Random() {
  std::uint32_t& s = Clock().randomState;
  s = s * 214013u + 2531011u;
  return static_cast<int>((s >> 16) & 0x7FFF);
}

long GetTimeOfDaySeconds() {
  if (Clock().fixedTimeOfDay) return *Clock().fixedTimeOfDay;
  return HasBackend() ? CurrentBackend().TimeOfDaySeconds() : 0;
}
