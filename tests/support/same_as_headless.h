// The backend comparison the desktop tests share: a pattern run on a real desktop must show,
// wherever no window covers it, the pixels the headless desktop draws for the same Steps
// from the same seed, with the same window and the same cursor.
#pragma once

#include "shell/mainwnd.h"
#include "shell/patterns.h"
#include "win/headless/headless.h"
#include "win/drawing/image.h"
#include "win/drawing/objects.h"
#include "win/win.h"

#include <gtest/gtest.h>

namespace test {

// Start-up with no pattern, then the pattern from a known seed, Stepped by hand: timers run
// at the real clock's pace on a real desktop, so the test counts the Steps itself.
inline void RunPattern(SHORT number, int steps, UINT seed) {
  SetProgramResources(&ProgramResourceTable);
  ResetProgramState();
  RegisterMainClass(GetProgramInstance());
  ASSERT_EQ(InstanceStartup(GetProgramInstance(), "0"), 1);
  SeedRandom(seed);
  ASSERT_EQ(SelectPattern(number), 1);
  for (int i = 0; i < steps; ++i) PatternTable[number - 1].Step();
}

// Every pixel of `open` in `real` as `expected` has it, and enough of them drawn on (against
// `wallpaper`, the bare desktop) that the equality says something.
inline void ExpectSamePixels(const win::Image& real, const win::Image& expected, const win::Region& open,
                             const win::Image& wallpaper) {
  int differing = 0, drawn = 0, compared = 0;
  for (int y = 0; y < real.height; ++y)
    for (int x = 0; x < real.width; ++x) {
      if (!open.Contains(x, y)) continue;
      ++compared;
      if ((expected.At(x, y) | 0xFF000000u) != real.At(x, y)) {
        if (differing < 3)
          ADD_FAILURE() << "at " << x << "," << y << std::hex << " want " << expected.At(x, y) << " got "
                        << real.At(x, y);
        ++differing;
      }
      if (expected.At(x, y) != wallpaper.At(x, y)) ++drawn;
    }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(drawn, 200) << "the pattern drew, so equality says something";
  EXPECT_GT(compared, real.width * real.height / 2);
}

// Runs the pattern again on a fresh headless desktop of `real`'s size (the window at
// `covered`, the cursor at `cursor`) and compares (ExpectSamePixels) wherever no window covers
// the desktop. The headless desktop stays installed, so that a caller can look at it.
inline void ExpectSameAsHeadless(const win::Image& real, SHORT number, int steps, UINT seed,
                                 const RECT& covered, POINT cursor, const win::Image& wallpaper) {
  win::headless::Install(win::headless::Options{real.width, real.height});
  win::headless::PlaceWindow(covered);
  win::headless::SetCursor(cursor);
  RunPattern(number, steps, seed);
  ExpectSamePixels(real, win::headless::DesktopImage(), win::UncoveredDesktop(), wallpaper);
}

}  // namespace test
