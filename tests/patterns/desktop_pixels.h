// Helpers the Drain, Quix and Nyoro tests share: a bare headless desktop for a pattern to draw
// on, with no program window on it unless a test makes one, and ways to paint and read its
// pixels. Everything reads the headless framebuffer back; nothing here draws for a pattern.
#pragma once

#include "support/program.h"
#include "win/backend.h"
#include "win/drawing/image.h"

#include <gtest/gtest.h>

namespace test {

// The desktop as start-up leaves it for a pattern: measured, the centre in the middle, and
// no main window, so nothing covers the desktop and no icon position can be read.
inline void PatternDesktop(int width = 640, int height = 480) {
  FreshDesktop(width, height);
  DesktopWindow = GetDesktopWindow();
  MeasureDesktop();
  DesktopCentre = {ToShort(DesktopRect.right / 2), ToShort(DesktopRect.bottom / 2)};
}

// Gives every pixel of the desktop its own colour, so any pixel that moves shows where from.
inline void PaintDistinctDesktop() {
  const win::Image& now = win::headless::DesktopImage();
  win::Image picture(now.width, now.height);
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x)
      picture.At(x, y) = win::PixelOf(RGB(x & 0xFF, y & 0xFF, ((x >> 8) & 0x0F) | ((y >> 8) << 4)));
  win::Region all(RECT{0, 0, picture.width, picture.height});
  win::CurrentBackend().PutImage(all, 0, 0, picture, 0, 0, picture.width, picture.height);
}

inline win::Image DesktopCopy() { return win::headless::DesktopImage(); }

// The desktop's own background, everywhere no window covers it, at once.
inline void WipeDesktop() {
  InvalidateRect(DesktopWindow, nullptr, TRUE);
  UpdateWindow(DesktopWindow);
}

inline void FillDesktop(const RECT& rc, COLORREF color) {
  HDC dc = GetDC(DesktopWindow);
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(dc, &rc, brush);
  DeleteObject(brush);
  ReleaseDC(DesktopWindow, dc);
}

inline bool Covered(const std::vector<RECT>& windows, int x, int y) {
  for (const RECT& w : windows)
    if (x >= w.left && x < w.right && y >= w.top && y < w.bottom) return true;
  return false;
}

// The first pixel where two desktop images differ, as text for a failure; "" when equal.
inline std::string FirstDifference(const win::Image& got, const win::Image& want) {
  if (got.width != want.width || got.height != want.height) return "sizes differ";
  for (int y = 0; y < got.height; ++y)
    for (int x = 0; x < got.width; ++x)
      if ((got.At(x, y) & 0xFFFFFF) != (want.At(x, y) & 0xFFFFFF)) {
        char text[96];
        std::snprintf(text, sizeof text, "(%d, %d): got %06X, want %06X", x, y,
                      got.At(x, y) & 0xFFFFFF, want.At(x, y) & 0xFFFFFF);
        return text;
      }
  return "";
}

}  // namespace test
