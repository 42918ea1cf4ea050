// Names the layer looks up (window classes, icon and dialog resources) match without regard
// to ASCII case and only ASCII case: a byte outside ASCII is itself, whatever locale is set.
#include "resources/resources.h"
#include "win/headless/headless.h"
#include "win/win.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {

LRESULT PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, message, wParam, lParam);
}

TEST(Names, ClassesAndResourcesMatchIgnoringAsciiCaseOnly) {
  std::setlocale(LC_ALL, "");  // as a toolkit sets it; the answers must not change
  win::headless::Install();
  SetProgramResources(&ProgramResourceTable);
  WNDCLASS wc;
  wc.lpfnWndProc = PlainProc;
  wc.lpszClassName = "NameTest\xC3\xA9";  // ends in "é"
  ASSERT_TRUE(RegisterClass(&wc));

  struct Case {
    const char* name;
    bool found;
  } classes[] = {
      {"NameTest\xC3\xA9", true},
      {"nametest\xC3\xA9", true},
      {"NAMETEST\xC3\xA9", true},
      {"NAMETEST\xC3\x89", false},  // "É": not ASCII, so not folded
      {"NameTest", false},
  };
  for (const Case& c : classes) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CreateWindow(c.name, "", 0, 0, 0, 10, 10, HWND(), HMENU(), GetProgramInstance(),
                           nullptr) != HWND(),
              c.found);
  }
  wc.lpszClassName = "NAMETEST\xC3\xA9";
  EXPECT_FALSE(RegisterClass(&wc)) << "the same class in other ASCII case";

  HICON icon = LoadIcon(GetProgramInstance(), "icofenmaw");
  EXPECT_TRUE(icon) << "an icon resource in lower case";
  DestroyIcon(icon);
  EXPECT_FALSE(LoadIcon(GetProgramInstance(), "IcoFenma"));
  std::setlocale(LC_ALL, "C");
}

}  // namespace
