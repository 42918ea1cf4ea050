// The headless user: a test's hands on the program's dialogs. Each call acts on the innermost
// open dialog as a user's click, double click or key would, through the same focus changes
// and notifications, and answers false when there is nothing there to act on (no dialog, no
// such control or line, a disabled control). Call them from actions scheduled with
// headless::At, since a modal dialog holds the test's thread while it is up.
#pragma once

#include "win/icon/icon_input.h"
#include "win/types.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace win::user {

// The dialog that takes input now (the innermost), or none.
HWND ActiveDialog();
int OpenDialogCount();

// Clicks a push button or a check box.
bool Click(int id);
// Clicks the line or combo item that reads `text`; by index for a list whose lines repeat.
bool Select(int id, const std::string& text);
bool SelectIndex(int id, int index);
bool DoubleClick(int id, const std::string& text);
// Clicks into an edit field and types `text` over what it held.
bool Type(int id, const std::string& text);
// The keyboard: Tab (Shift+Tab), Enter, Escape, Space on the focused control.
bool Tab(bool shift = false);
bool Enter();
bool Escape();
bool Space();
// The system menu's Close; false for a dialog without a system menu.
bool CloseBox();

// The control with the focus: its id in the active dialog, or 0 for none.
int FocusedId();

// What a control shows, for assertions: its text, its list's lines and the selected one
// (-1 for none), its check state, whether it takes input.
std::string TextOf(int id);
std::vector<std::string> LinesOf(int id);
int SelectionOf(int id);
bool IsChecked(int id);
bool IsEnabled(int id);

// The user's hand on the desktop's icons, at points of the screen: the left button goes down
// on the icon under the point (or the one holding the pointer during a Move), comes up where
// it went down, and the pointer moves (the cursor with it). Keys go to the icon last pressed.
// False when no icon takes the input. A press may carry its own time (virtual milliseconds),
// as the input of a program too busy to read it at once does; by default it is now.
bool PointerDown(POINT at, std::optional<std::uint64_t> time = std::nullopt);
bool PointerUp(POINT at);
bool PointerMove(POINT at);
bool IconKey(IconKey key);
// The icon's system menu: whether it is up, and a choice from it.
bool IconMenuOpen();
bool ChooseFromIconMenu(IconCommand command);

// The colour chooser. Each answer is used by the next chooser that opens, `afterMs` after it
// opens; customChanges sets custom colours by index (0 to 15). Without a scripted answer a
// chooser is cancelled at once with nothing changed.
void AnswerColorChooser(COLORREF chosen, std::uint64_t afterMs = 0,
                        std::map<int, COLORREF> customChanges = {});
void CancelColorChooser(std::uint64_t afterMs = 0, std::map<int, COLORREF> customChanges = {});

struct ColorChooserRecord {
  std::uint64_t time;
  HWND box;
  COLORREF initial;
  std::array<COLORREF, 16> custom;  // as handed to the chooser
  bool chosen;
};
const std::vector<ColorChooserRecord>& ColorChoosers();

}  // namespace win::user
