// What a top-level window wears around its client area, by its style: a caption and a frame,
// a one-pixel border, or nothing. The client rectangle, where a child lands and what the
// headless screen shows must all agree on it.
#include "win/headless/headless.h"
#include "win/win.h"

#include <gtest/gtest.h>

namespace {

LRESULT PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, message, wParam, lParam);
}

constexpr COLORREF kCaptionColor = RGB(0, 0, 128);
constexpr COLORREF kFrameColor = RGB(0, 0, 0);

TEST(WindowFrame, StyleDecidesClientAreaChildPlaceAndWhatIsPainted) {
  struct Case {
    const char* why;
    DWORD style;
    RECT client;       // GetClientRect of a 100 x 100 window
    POINT childAt;     // where a child at (0, 0) of the client area lands on the screen
    COLORREF corner;   // the window's top left pixel
    COLORREF nearTop;  // a pixel 5 below the middle of its top edge
  } cases[] = {
      {"WS_CAPTION: a caption bar and a frame", WS_POPUP | WS_CAPTION, {0, 0, 98, 80}, {21, 39},
       kFrameColor, kCaptionColor},
      {"WS_BORDER alone (half of WS_CAPTION): a border, no caption", WS_POPUP | WS_BORDER,
       {0, 0, 98, 98}, {21, 21}, kFrameColor, RGB(192, 192, 192)},
      {"neither: the whole rectangle is client area", WS_POPUP, {0, 0, 100, 100}, {20, 20},
       RGB(192, 192, 192), RGB(192, 192, 192)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    win::headless::Install();
    WNDCLASS wc;
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = "FrameTest";
    ASSERT_TRUE(RegisterClass(&wc));
    HWND hwnd = CreateWindow("FrameTest", "", c.style | WS_VISIBLE, 20, 20, 100, 100, HWND(),
                             HMENU(), GetProgramInstance(), nullptr);
    ASSERT_TRUE(hwnd);
    RECT client;
    ASSERT_TRUE(GetClientRect(hwnd, &client));
    EXPECT_EQ(client, c.client);

    HWND child = CreateWindow("FrameTest", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, hwnd, HMENU(),
                              GetProgramInstance(), nullptr);
    RECT rc;
    ASSERT_TRUE(GetWindowRect(child, &rc));
    EXPECT_EQ((POINT{rc.left, rc.top}), c.childAt);

    EXPECT_EQ(win::headless::ScreenPixel(20, 20), c.corner);
    EXPECT_EQ(win::headless::ScreenPixel(70, 25), c.nearTop);
    EXPECT_EQ(win::headless::ScreenPixel(70, 119), c.corner) << "the bottom edge";
  }
}

}  // namespace
