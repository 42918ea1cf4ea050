// The dialog templates: captions, positions and sizes in dialog units, styles, and the
// controls in template order, which is also their tab order.
#include "resources/dialogs.h"

#include "resources/texts.h"


namespace {

using enum ControlClass;

// Three dialog templates are built here as constant tables, each an array of controls wrapped by a
// header with caption, place, size and style. The captions come from the shared texts and the
// control ids from the header. A last table pairs each template with its resource name, and the
// lookup walks that table, so a template missing from it cannot be found by name. Everything is
// constant data; no call order matters.
constexpr DWORD Group = WS_GROUP | WS_TABSTOP;

// Each control carries WS_GROUP as well as WS_TABSTOP, so each is a group of its own: Tab visits
// all five, and the arrow keys do not move from one button to the next.
const DialogItemTemplate MainWinItems[] = {
    {ListBox, IdPatternList, "", 5, 5, 100, 100, WS_BORDER | LBS_NOTIFY | LBS_DISABLENOSCROLL | Group},
    {Button, IdOptionButton, TextButtonOption, 112, 5, 36, 15, BS_PUSHBUTTON | Group},
    {Button, IdAboutButton, TextButtonAbout, 112, 25, 36, 15, BS_PUSHBUTTON | Group},
    {Button, IdExitButton, TextButtonExit, 112, 45, 36, 15, BS_PUSHBUTTON | Group},
    {Button, IDOK, TextButtonOK, 110, 86, 40, 15, BS_DEFPUSHBUTTON | Group},
};

// The four lines are set by the procedure before the dialog is seen.
const DialogItemTemplate AboutItems[] = {
    {Static, -1, "IcoFenmaw", 12, 10, 21, 20, SS_ICON},
    {Button, IDOK, TextButtonOK, 50, 70, 40, 15, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {Edit, IdAboutName, "", 50, 10, 80, 10, ES_CENTER | ES_READONLY | WS_DISABLED},
    {Edit, IdAboutVersion, "", 50, 20, 80, 10, ES_CENTER | ES_READONLY | WS_DISABLED},
    {Edit, IdAboutPlatform, "", 50, 35, 80, 10, ES_CENTER | ES_READONLY | WS_DISABLED},
    {Edit, IdAboutCredit, "", 50, 50, 80, 10, ES_CENTER | ES_READONLY | WS_DISABLED},
};

// The frames span x 5 to 120 and 125 to 240 inside a width of 245. IdTopSpace is BS_CHECKBOX, not
// BS_AUTOCHECKBOX like the beep boxes, so a click does not toggle it by itself; the procedure must
// set its mark. A combo box's height of 55 includes its dropped list.
const DialogItemTemplate BlockOptionItems[] = {
    {Static, -1, "", 5, 5, 115, 105, SS_BLACKFRAME},
    {Static, IdBallGroupTitle, TextBallGroup, 10, 10, 35, 8, SS_LEFT | WS_GROUP},
    {Button, IdBeepOnBlock, TextBeepOnBlock, 15, 20, 99, 12, BS_AUTOCHECKBOX | WS_TABSTOP},
    {Button, IdBeepOnCursor, TextBeepOnCursor, 15, 32, 101, 12, BS_AUTOCHECKBOX | WS_TABSTOP},
    {Button, IdBeepOnWall, TextBeepOnWall, 15, 44, 98, 12, BS_AUTOCHECKBOX | WS_TABSTOP},
    {Static, -1, TextStartPosition, 15, 60, 53, 8, SS_LEFT | WS_GROUP},
    {ComboBox, IdStartPosition, "", 20, 72, 92, 55, CBS_DROPDOWNLIST | WS_TABSTOP},
    {Button, IdBallColor, TextChangeColor, 15, 90, 43, 15, BS_PUSHBUTTON | WS_TABSTOP},
    {Static, -1, "", 125, 5, 115, 105, SS_BLACKFRAME},
    {Static, IdBlockGroupTitle, TextBlockGroup, 130, 10, 38, 8, SS_LEFT | WS_GROUP},
    {Button, IdTopSpace, TextTopSpace, 135, 20, 90, 12, BS_CHECKBOX | WS_TABSTOP},
    {Static, -1, TextBlockLines, 136, 40, 63, 8, SS_LEFT | WS_GROUP},
    {Edit, IdBlockLines, "10", 200, 39, 18, 12, ES_RIGHT | WS_BORDER | WS_TABSTOP},
    {Static, -1, TextAtAllClear, 135, 60, 93, 8, SS_LEFT | WS_GROUP},
    {ComboBox, IdAtAllClear, "", 140, 72, 92, 55, CBS_DROPDOWNLIST | WS_TABSTOP},
    {Button, IdBlockColor, TextChangeColor, 135, 90, 43, 15, BS_PUSHBUTTON | WS_TABSTOP},
    {Button, IdRestoreBlocks, TextRestoreBlocks, 190, 90, 43, 15, BS_PUSHBUTTON | WS_TABSTOP},
    {Button, IDOK, TextButtonOK, 198, 115, 42, 15, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {Button, IDCANCEL, TextButtonCancel, 148, 115, 42, 15, BS_PUSHBUTTON | WS_TABSTOP},
};

// Takes the length from the array's type, so a control added to or removed from a table changes
// the template's count with it.
template <int N>
constexpr int Count(const DialogItemTemplate (&)[N]) { return N; }

struct DialogResource {
  const char* Name;
  const DialogTemplate* Template;
};

}  // namespace

const DialogTemplate DlgMainWin = {TextAppName, 58, 41, 155, 105,
                                   WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                                   MainWinItems, Count(MainWinItems)};

// Without WS_SYSMENU the caption has no close box, and the four edit fields are disabled, which
// leaves OK as the sole tab stop.
const DialogTemplate DlgAbout = {TextAboutCaption, 18, 18, 142, 90,
                                 WS_POPUP | WS_CAPTION | DS_MODALFRAME,
                                 AboutItems, Count(AboutItems)};

const DialogTemplate DlgBlockOption = {TextBlockOptionCaption, 13, 18, 245, 135,
                                       WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                                       BlockOptionItems, Count(BlockOptionItems)};

namespace {

const DialogResource DialogResources[] = {
    {"DlgMainWin", &DlgMainWin},
    {"DlgAbout", &DlgAbout},
    {"DlgBlockOption", &DlgBlockOption},
};

}  // namespace

// A null name and an unknown name both give nullptr. The result is untyped but points to a
// DialogTemplate with static lifetime, so the caller must not free it.
const void* FindDialogResource(const char* name) {
  if (!name) return nullptr;
  for (const DialogResource& r : DialogResources)
    if (EqualsIgnoringAsciiCase(r.Name, name)) return r.Template;
  return nullptr;
}
