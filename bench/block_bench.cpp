// The Block game's Step on a 1920 x 1080 desktop with 0, 50 and 500 visible windows, with and
// without the rebuild of the window region, beside the bare pixel work of one Step: the
// ball's square repainted and its ellipse drawn. Windows stay above the ball's row, so every
// Step draws the whole ball and no block needs drawing again.
#include "patterns/block/block.h"
#include "patterns/block/blockstate.h"
#include "support/program.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int Width = 1920;
constexpr int Height = 1080;
constexpr int BallRow = 1000;

// A desktop with the program's icon and `windows` windows of another program scattered over
// the upper part of the screen, in a fixed pattern.
void OpenDesktop(int windows) {
  test::FreshDesktop(Width, Height);
  RegisterMainClass(GetProgramInstance());
  DesktopWindow = GetDesktopWindow();
  MainWindow = CreateWindow("WndFennimaw", "Fennimaw", WS_MINIMIZE | WS_CAPTION, CW_USEDEFAULT,
                            CW_USEDEFAULT, 250, 190, HWND(), HMENU(), GetProgramInstance(), nullptr);
  ShowIcon();
  MeasureDesktop();
  DesktopCentre = {ToShort(Width / 2), ToShort(Height / 2)};
  unsigned seed = 12345;
  auto next = [&seed](int range) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<unsigned>(range));
  };
  for (int i = 0; i < windows; ++i) {
    int w = 80 + next(320), h = 60 + next(240);
    int x = next(Width - w), y = next(BallRow - 40 - h);
    win::headless::PlaceWindow(RECT{x, y, x + w, y + h});
  }
}

void PutBallInTheOpen() { GetBlockState().Ball = {ToShort(Width / 2), BallRow, 2, 2}; }

void BM_BlockStep(benchmark::State& state) {
  const int windows = static_cast<int>(state.range(0));
  const bool rebuild = state.range(1) != 0;
  test::ConfigFolder config;
  OpenDesktop(windows);
  BlockStart();
  for (auto _ : state) {
    PutBallInTheOpen();
    GetBlockState().RgnRefreshCounter = rebuild ? 0 : 1;
    BlockStep();
  }
  BlockStop();
  state.SetLabel(rebuild ? "with rebuild" : "no rebuild");
}
BENCHMARK(BM_BlockStep)
    ->ArgsProduct({{0, 50, 500, 1000}, {0, 1}})
    ->ArgNames({"windows", "rebuild"})
    ->Unit(benchmark::kMicrosecond);

// What one Step must do with pixels whatever the game's logic costs.
void BM_BallPixelWork(benchmark::State& state) {
  test::ConfigFolder config;
  OpenDesktop(static_cast<int>(state.range(0)));
  HBRUSH ball = CreateSolidBrush(RGB(128, 128, 128));
  const int x = Width / 2, y = BallRow;
  for (auto _ : state) {
    RECT old = BallBox(x, y);
    InvalidateRect(DesktopWindow, &old, TRUE);
    UpdateWindow(DesktopWindow);
    HDC dc = GetDC(DesktopWindow);
    HPEN keptPen = SelectObject(dc, HPEN(GetStockObject(WHITE_PEN)));
    HBRUSH keptBrush = SelectObject(dc, ball);
    RECT now = BallBox(x + 2, y + 2);
    Ellipse(dc, now.left, now.top, now.right, now.bottom);
    SelectObject(dc, keptPen);
    SelectObject(dc, keptBrush);
    ReleaseDC(DesktopWindow, dc);
  }
  DeleteObject(ball);
}
BENCHMARK(BM_BallPixelWork)->Arg(0)->Arg(50)->Arg(500)->ArgName("windows")->Unit(benchmark::kMicrosecond);

}  // namespace
