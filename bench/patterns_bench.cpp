// One Step each of the Drain, Quix and Nyoro patterns on a 1920 x 1080 desktop with the
// program's icon, beside the bare pixel work of that Step done as plain loops over an image
// of the same size: what the layer's calls cost over the pixels they move.
#include "patterns/drain/drain.h"
#include "patterns/nyoro/nyoro.h"
#include "patterns/quix/quix.h"
#include "support/program.h"
#include "win/drawing/image.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr int Width = 1920;
constexpr int Height = 1080;

void OpenDesktop() {
  test::FreshDesktop(Width, Height);
  RegisterMainClass(GetProgramInstance());
  DesktopWindow = GetDesktopWindow();
  MainWindow = CreateWindow("WndFennimaw", "Fennimaw", WS_MINIMIZE | WS_CAPTION, CW_USEDEFAULT,
                            CW_USEDEFAULT, 250, 190, HWND(), HMENU(), GetProgramInstance(), nullptr);
  ShowIcon();
  MeasureDesktop();
  DesktopCentre = {ToShort(Width / 2), ToShort(Height / 2)};
  SeedRandom(1);
}

void BM_DrainStep(benchmark::State& state) {
  test::ConfigFolder config;
  OpenDesktop();
  DrainStart();
  for (auto _ : state) DrainStep();
  DrainStop();
}
BENCHMARK(BM_DrainStep);

// A 64 x 64 square moved one pixel diagonally inside a desktop-sized image.
void BM_DrainBarePixels(benchmark::State& state) {
  win::Image desk(Width, Height, 0xFF102030u);
  int x = 500, y = 400;
  for (auto _ : state) {
    for (int row = 63; row >= 1; --row)
      std::memmove(&desk.At(x + 1, y + row), &desk.At(x, y + row - 1), 63 * sizeof(std::uint32_t));
    benchmark::DoNotOptimize(desk.pixels.data());
    x = (x + 97) % (Width - 64);
    y = (y + 61) % (Height - 64);
  }
}
BENCHMARK(BM_DrainBarePixels);

void BM_QuixStep(benchmark::State& state) {
  test::ConfigFolder config;
  OpenDesktop();
  QuixStart();
  for (int i = 0; i < 40; ++i) QuixStep();  // full trails
  for (auto _ : state) QuixStep();
  QuixStop();
}
BENCHMARK(BM_QuixStep);

// Two small boxes repainted from the wallpaper and 38 lines of about 100 pixels set.
void BM_QuixBarePixels(benchmark::State& state) {
  win::Image desk(Width, Height, 0xFF102030u);
  win::Image wallpaper(Width, Height, 0xFF007080u);
  for (auto _ : state) {
    for (int box = 0; box < 2; ++box)
      for (int row = 0; row < 60; ++row)
        std::copy_n(&wallpaper.At(800, 500 + row), 100, &desk.At(800, 500 + row));
    for (int line = 0; line < 38; ++line)
      for (int i = 0; i < 100; ++i) desk.At(800 + i, 500 + (i * line) / 64) = 0xFFFFFFFFu;
    benchmark::DoNotOptimize(desk.pixels.data());
  }
}
BENCHMARK(BM_QuixBarePixels);

void BM_NyoroStep(benchmark::State& state) {
  test::ConfigFolder config;
  OpenDesktop();
  NyoroStart();
  for (auto _ : state) NyoroStep();
  NyoroStop();
}
BENCHMARK(BM_NyoroStep);

// The whole image filled, 61 icons of about half opaque pixels drawn, the band copied up.
void BM_NyoroBarePixels(benchmark::State& state) {
  win::Image image(Width, Height);
  win::Image desk(Width, Height);
  win::Image icon(32, 32);
  for (int i = 0; i < 32 * 32; ++i) icon.pixels[i] = (i / 32 + i % 32) % 2 ? 0xFFFFFFFFu : 0;
  const int top = Height - 32;
  for (auto _ : state) {
    std::fill(image.pixels.begin(), image.pixels.end(), 0xFF007F00u);
    for (int x = 0; x <= Width; x += 32)
      for (int row = 0; row < 32; ++row)
        for (int col = 0; col < 32 && x + col < Width; ++col)
          if (std::uint32_t px = icon.At(col, row); px >> 24) image.At(x + col, top + row) = px;
    std::copy_n(&image.At(0, top), std::size_t(Width) * 32, &desk.At(0, top));
    benchmark::DoNotOptimize(desk.pixels.data());
  }
}
BENCHMARK(BM_NyoroBarePixels);

}  // namespace
