// A message box that closes without a button chosen: no one answers it, or the program quits
// while it is up. Either way it answers as its buttons say: OK when OK is its only button,
// else Cancel, whatever icon it shows.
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

}  // namespace
