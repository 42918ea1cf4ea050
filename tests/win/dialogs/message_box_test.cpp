// The layer's message box: where it lies, and how it answers when it closes without a button
// chosen (no one answers it, or the program quits while it is up): OK when OK is its only
// button, else Cancel, whatever icon it shows.
#include "win/headless/headless.h"
#include "win/win.h"

#include <gtest/gtest.h>

namespace {

TEST(MessageBox, ClosedWithoutAChoiceAnswersByItsButtons) {
  struct Case {
    const char* why;
    UINT flags;
    int answer;
  } cases[] = {
      {"OK only", MB_OK, IDOK},
      {"OK only, with an icon", MB_OK | MB_ICONHAND, IDOK},
      {"OK and Cancel", MB_OKCANCEL, IDCANCEL},
      {"OK and Cancel, with an icon", MB_OKCANCEL | MB_ICONQUESTION, IDCANCEL},
      {"Retry and Cancel", MB_RETRYCANCEL | MB_ICONEXCLAMATION, IDCANCEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    win::headless::Install();
    EXPECT_EQ(MessageBox(HWND(), "text", "caption", c.flags), c.answer) << "no one answers";

    win::headless::Install();
    win::headless::AnswerMessageBox(IDRETRY, 1000);  // too late: the program quits first
    PostQuitMessage(0);
    EXPECT_EQ(MessageBox(HWND(), "text", "caption", c.flags), c.answer) << "the program quits";
  }
}

// The layer's box is 300 x 120 in the middle of the screen, moved as a dialog is moved so that
// it does not stick out where the screen is smaller than the box.
TEST(MessageBox, LiesInTheMiddleOfTheScreenAndKeepsOnIt) {
  struct Case {
    const char* why;
    int width, height;
    RECT box;
  } cases[] = {
      {"a screen larger than the box", 640, 480, {170, 180, 470, 300}},
      {"a screen smaller than the box: at its top left", 200, 100, {0, 0, 300, 120}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    win::headless::Install(win::headless::Options{c.width, c.height});
    RECT seen{};
    win::headless::At(0, [&] { GetWindowRect(win::headless::MessageBoxes().back().box, &seen); });
    MessageBox(HWND(), "text", "caption", MB_OK);
    EXPECT_EQ(seen, c.box);
  }
}

}  // namespace
