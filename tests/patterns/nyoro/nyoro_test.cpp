// The Nyoro pattern on the headless desktop: every 32-pixel cell of the band compared with
// its icon frame drawn onto green, phase by phase, with the program's own icons and with five
// test icons that differ from each other (the program's frames 1 and 3 look alike); what a
// Step does without a frame or without its image; and that a run leaves no object behind.
#include "patterns/desktop_pixels.h"
#include "patterns/nyoro/nyoro.h"
#include "patterns/nyoro/nyoro_state.h"
#include "resources/icons.h"
#include "win/drawing/icon_image.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace {

using win::headless::DesktopImage;
using win::headless::WallpaperPixel;

constexpr COLORREF Green = RGB(0, 127, 0);

// Five 32 x 32 test frames: frame i is a bar of its own colour and size on a transparent
// ground, so that no two frames can be mistaken for each other.
struct TestFrame {
  std::vector<std::string> lines;
  std::vector<const char*> xpm;
};

std::array<TestFrame, 5>& TestFrames() {
  static std::array<TestFrame, 5> frames = [] {
    std::array<TestFrame, 5> f;
    const char* colours[5] = {"#FF0000", "#FFFF00", "#0000FF", "#FF00FF", "#FFFFFF"};
    for (int i = 0; i < 5; ++i) {
      f[i].lines.push_back("32 32 2 1");
      f[i].lines.push_back("  c None");
      f[i].lines.push_back(std::string("a c ") + colours[i]);
      for (int row = 0; row < 32; ++row) {
        std::string line(32, ' ');
        if (row >= 4 * i && row < 4 * i + 8)
          for (int col = 0; col < 9 + 4 * i; ++col) line[col] = 'a';
        f[i].lines.push_back(line);
      }
      for (const std::string& l : f[i].lines) f[i].xpm.push_back(l.c_str());
    }
    return f;
  }();
  return frames;
}

int FrameNumber(const char* name) {
  if (!name || strncasecmp(name, "IcoNyoro", 8) != 0 || name[8] < '0' || name[8] > '4' || name[9])
    return -1;
  return name[8] - '0';
}

const char* const* TestIcon(const char* name) {
  int i = FrameNumber(name);
  return i < 0 ? FindIconResource(name) : TestFrames()[i].xpm.data();
}

const char* const* IconsWithoutFrame2(const char* name) {
  return FrameNumber(name) == 2 ? nullptr : FindIconResource(name);
}

struct IconSet {
  const char* name;
  const char* const* (*find)(const char*);
};
void PrintTo(const IconSet& set, std::ostream* os) { *os << set.name; }

// The frames as the test expects to see them, read straight from the XPM text.
std::array<win::IconImage, 5> ReadFrames(const IconSet& set) {
  std::array<win::IconImage, 5> frames;
  for (int i = 0; i < 5; ++i) {
    std::string name = "IcoNyoro" + std::to_string(i);
    if (const char* const* xpm = set.find(name.c_str())) win::ParseXpm(xpm, frames[i]);
  }
  return frames;
}

void UseIcons(const IconSet& set) {
  static ProgramResources resources;
  resources = ProgramResourceTable;
  resources.FindIcon = set.find;
  SetProgramResources(&resources);
}

// The frame that column c shows at phase 0 on a 480-pixel-high desktop, and at phase p the
// frame its p-th right-hand neighbour showed at phase 0.
int FrameOfColumn(int column, int phase) {
  static const int phase0[8] = {2, 1, 0, 1, 2, 3, 4, 3};  // then 2, 1, 0, ... again
  return phase0[(column + phase) % 8];
}

// A piece of the band: its columns and the row under it.
struct Band {
  int left, right, bottom;
};

// "" when each band's 32 rows above its bottom show the frames of `phase` on green (the wave's
// place follows the band's height), the desktop elsewhere is untouched, and pixels under
// `windows` are untouched.
std::string BandsMismatch(const std::array<win::IconImage, 5>& frames, int phase, const std::vector<Band>& bands,
                          const std::vector<RECT>& windows = {}) {
  static const int frameOfPhase[8] = {0, 1, 2, 3, 4, 3, 2, 1};
  const win::Image& desk = DesktopImage();
  for (int y = 0; y < desk.height; ++y)
    for (int x = 0; x < desk.width; ++x) {
      COLORREF want = WallpaperPixel(x, y);
      for (const Band& b : bands) {
        const int top = b.bottom - 32;
        if (x < b.left || x >= b.right || y < top || y >= b.bottom || test::Covered(windows, x, y)) continue;
        const win::IconImage& f = frames[frameOfPhase[(top / 32 + x / 32 + phase) % 8]];
        std::uint32_t icon = f.width ? f.argb[(y - top) * 32 + x % 32] : 0;
        want = (icon >> 24) ? win::ColorOf(icon) : Green;
      }
      COLORREF got = win::ColorOf(desk.At(x, y));
      if (got != want) {
        char text[96];
        std::snprintf(text, sizeof text, "(%d, %d): got %06X, want %06X", x, y, got, want);
        return text;
      }
    }
  return "";
}

// "" when the band on rows bottom - 32 .. bottom - 1 shows the frames of `phase` on green,
// the desktop above it is untouched, and pixels under `windows` are untouched.
std::string BandMismatch(const std::array<win::IconImage, 5>& frames, int phase,
                         const std::vector<RECT>& windows = {}) {
  const win::Image& desk = DesktopImage();
  EXPECT_EQ(FrameOfColumn(0, 0), 2) << "the wave's start on a 480-pixel-high desktop";
  return BandsMismatch(frames, phase, {{0, desk.width, desk.height}}, windows);
}

void FreshNyoro(int width, int height, const IconSet& set) {
  test::PatternDesktop(width, height);
  UseIcons(set);
  GetNyoroState().Phase = 0;  // as when the program starts
}

class NyoroBand : public testing::TestWithParam<IconSet> {};

TEST_P(NyoroBand, EachStepShowsTheNextPhaseAndPhase8RepeatsPhase0) {
  FreshNyoro(640, 480, GetParam());
  const auto frames = ReadFrames(GetParam());
  const win::Image blank = test::DesktopCopy();
  EXPECT_EQ(NyoroStart(), 300);
  EXPECT_EQ(test::FirstDifference(DesktopImage(), blank), "") << "Start draws nothing";
  win::Image previous;
  for (int step = 0; step < 20; ++step) {
    SCOPED_TRACE(testing::Message() << "step " << step + 1);
    const int phase = step % 9;
    ASSERT_EQ(GetNyoroState().Phase, phase);
    NyoroStep();
    EXPECT_EQ(BandMismatch(frames, phase % 8), "");
    if (phase == 0 && step > 0) {
      EXPECT_EQ(test::FirstDifference(DesktopImage(), previous), "")
          << "phase 8 and the 0 after it look the same";
    }
    previous = DesktopImage();
  }
  NyoroStop();
}

TEST_P(NyoroBand, ThousandPixelsWideShowsEightColumnsOfTheLastIcon) {
  FreshNyoro(1000, 480, GetParam());
  const auto frames = ReadFrames(GetParam());
  NyoroStart();
  NyoroStep();
  EXPECT_EQ(BandMismatch(frames, 0), "");
  NyoroStep();
  EXPECT_EQ(BandMismatch(frames, 1), "");
  NyoroStop();
}

TEST_P(NyoroBand, WindowsHideTheBand) {
  FreshNyoro(640, 480, GetParam());
  const std::vector<RECT> windows = {RECT{100, 400, 300, 460}, RECT{600, 470, 700, 500}};
  for (const RECT& w : windows) win::headless::PlaceWindow(w);
  NyoroStart();
  NyoroStep();
  EXPECT_EQ(BandMismatch(ReadFrames(GetParam()), 0, windows), "");
  NyoroStop();
}

INSTANTIATE_TEST_SUITE_P(Icons, NyoroBand,
                         testing::Values(IconSet{"ProgramIcons", FindIconResource},
                                         IconSet{"DistinctTestIcons", TestIcon}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Nyoro, PhaseGoesOnAcrossStopAndStart) {
  const IconSet set{"DistinctTestIcons", TestIcon};
  FreshNyoro(640, 480, set);
  NyoroStart();
  for (int i = 0; i < 3; ++i) NyoroStep();
  NyoroStop();
  EXPECT_EQ(GetNyoroState().Phase, 3);
  test::WipeDesktop();
  NyoroStart();
  EXPECT_EQ(GetNyoroState().Phase, 3) << "Start does not reset it";
  NyoroStep();
  EXPECT_EQ(BandMismatch(ReadFrames(set), 3), "");
  NyoroStop();
}

TEST(Nyoro, FrameThatFailedToLoadLeavesItsCellsGreen) {
  const IconSet set{"WithoutFrame2", IconsWithoutFrame2};
  FreshNyoro(640, 480, set);
  const int icons = win::LiveObjects(win::ObjectKind::Icon);
  NyoroStart();
  EXPECT_EQ(win::LiveObjects(win::ObjectKind::Icon), icons + 4);
  EXPECT_FALSE(GetNyoroState().Frames[2]);
  EXPECT_TRUE(GetNyoroState().Frames[1]);
  NyoroStep();
  EXPECT_EQ(BandMismatch(ReadFrames(set), 0), "");  // frame 2 reads as empty: green only
  NyoroStop();
  EXPECT_EQ(win::LiveObjects(win::ObjectKind::Icon), icons);
}

TEST(Nyoro, DesktopTooWideForTheImageGetsTheBandStraightOnIt) {
  const IconSet set{"DistinctTestIcons", TestIcon};
  FreshNyoro(16400, 480, set);
  const win::LiveCounts before = win::CountLiveObjects();
  NyoroStart();
  EXPECT_FALSE(GetNyoroState().Image);
  NyoroStep();
  EXPECT_EQ(BandMismatch(ReadFrames(set), 0), "") << "only the band is painted";
  NyoroStep();
  EXPECT_EQ(BandMismatch(ReadFrames(set), 1), "");
  NyoroStop();
  EXPECT_EQ(win::CountLiveObjects(), before);
}

// Where monitors differ in height or a panel takes the bottom, the figures walk along the
// bottom of each monitor's work area; monitors whose work areas end at one height carry one
// band, as one monitor would (widths that are no multiple of 32 included).
TEST(Nyoro, TheBandFollowsTheBottomOfEachMonitorsWorkArea) {
  using Monitor = win::Backend::Monitor;
  struct Case {
    const char* why;
    int width, height;
    std::vector<Monitor> monitors;
    std::vector<Band> bands;
  } cases[] = {
      {"a shorter monitor beside a taller", 1280, 480,
       {Monitor{{0, 0, 640, 360}, {0, 0, 640, 360}, false}, Monitor{{640, 0, 1280, 480}, {640, 0, 1280, 480}, true}},
       {{0, 640, 360}, {640, 1280, 480}}},
      {"a bottom panel 30 high", 640, 480, {Monitor{{0, 0, 640, 480}, {0, 0, 640, 450}, true}}, {{0, 640, 450}}},
      {"a panel on one of two equal monitors", 1000, 480,
       {Monitor{{0, 0, 500, 480}, {0, 0, 500, 480}, true}, Monitor{{500, 0, 1000, 480}, {500, 0, 1000, 440}, false}},
       {{0, 500, 480}, {500, 1000, 440}}},
      {"two equal monitors, no panel: the plain band", 1000, 480,
       {Monitor{{0, 0, 500, 480}, {0, 0, 500, 480}, true}, Monitor{{500, 0, 1000, 480}, {500, 0, 1000, 480}, false}},
       {{0, 1000, 480}}},
  };
  const IconSet set{"DistinctTestIcons", TestIcon};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FreshNyoro(c.width, c.height, set);
    win::headless::SetMonitors(c.monitors);
    NyoroStart();
    for (int phase = 0; phase < 2; ++phase) {
      NyoroStep();
      EXPECT_EQ(BandsMismatch(ReadFrames(set), phase, c.bands), "") << "phase " << phase;
    }
    NyoroStop();
  }
}

TEST(Nyoro, RunsAsRowThreeAndLeavesNoObjectBehind) {
  test::ConfigFolder config;
  test::FreshDesktop();
  GetNyoroState().Phase = 0;
  ASSERT_EQ(test::StartProgram("3"), 1);
  EXPECT_EQ(CurrentPattern, 3);
  win::headless::RunFor(299);
  EXPECT_EQ(win::headless::DesktopPixel(100, 470), WallpaperPixel(100, 470)) << "Start draws nothing";
  win::headless::RunFor(1);
  EXPECT_EQ(GetNyoroState().Phase, 1) << "the first Step, 300 ms after Start";
  EXPECT_NE(win::headless::DesktopPixel(100, 470), WallpaperPixel(100, 470));

  SelectPattern(0);
  win::headless::RunFor(1);
  const win::LiveCounts before = win::CountLiveObjects();
  for (int cycle = 0; cycle < 30; ++cycle) {
    SelectPattern(3);
    win::headless::RunFor(1000);
    SelectPattern(0);
    win::headless::RunFor(1);
  }
  EXPECT_EQ(win::CountLiveObjects(), before);
  EXPECT_FALSE(GetNyoroState().Image);
}

}  // namespace
