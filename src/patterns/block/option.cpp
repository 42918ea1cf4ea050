// The Block game's options: the dialog edits BlockSettings in place while the game runs, so
// every change shows at once; OK writes the nine values to the settings file, anything else
// reads them back and repaints the board in the saved colours. The brushes stay live: one is
// deleted only when its replacement is made right after, with no Step in between.
#include "patterns/block/block.h"

#include "patterns/block/blockstate.h"
#include "resources/dialogs.h"
#include "resources/texts.h"
#include "settings/number.h"
#include "settings/settings.h"
#include "shell/mainwnd.h"

#include <cstdio>

namespace {

// The game's one record (blockstate.cpp), named here as each pattern names its own.
BlockStateData& Block = GetBlockState();

}  // namespace

BOOL FNBLOCKOPTION(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

namespace {

constexpr COLORREF GroupTitleColor = RGB(0, 0, 128);
constexpr int RowsTextSize = 10;  // at most 9 characters are read

const char* const StartPositionItems[] = {TextFromIcon, TextFromFloor, TextFromCeiling};
const char* const AtAllClearItems[] = {TextClearQuietly, TextClearWithMessage, TextClearAndRestore};

// A check box and the setting it shows.
struct SoundBox {
  int Id;
  SHORT BlockSettingsData::*Setting;
};

const SoundBox ToggleBoxes[] = {
    {IdBeepOnBlock, &BlockSettingsData::BeepOnBlock},
    {IdBeepOnCursor, &BlockSettingsData::BeepOnCursor},
    {IdBeepOnWall, &BlockSettingsData::BeepOnWall},
    {IdTopSpace, &BlockSettingsData::TopSpace},
};

void ReplaceBrush(HBRUSH* brush, COLORREF color) {
  DeleteObject(*brush);
  *brush = CreateSolidBrush(color);
}

void FillCombo(HWND dialog, int id, const char* const (&items)[3], SHORT selected) {
  for (const char* item : items) SendDlgItemMessage(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  SendDlgItemMessage(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

void ShowRows(HWND dialog) {
  char text[8];
  std::snprintf(text, sizeof text, "%d", BlockSettings.BlockLines);
  SetDlgItemText(dialog, IdBlockLines, text);
}

BOOL OnInitDialog(HWND dialog) {
  CheckDlgButton(dialog, IdBeepOnBlock, BlockSettings.BeepOnBlock ? 1 : 0);
  CheckDlgButton(dialog, IdBeepOnCursor, BlockSettings.BeepOnCursor ? 1 : 0);
  CheckDlgButton(dialog, IdBeepOnWall, BlockSettings.BeepOnWall ? 1 : 0);
  FillCombo(dialog, IdStartPosition, StartPositionItems, BlockSettings.StartPosition);
  CheckDlgButton(dialog, IdTopSpace, BlockSettings.TopSpace ? 1 : 0);
  FillCombo(dialog, IdAtAllClear, AtAllClearItems, BlockSettings.AtAllClear);
  ShowRows(dialog);
  return TRUE;
}

BOOL OnEraseBkgnd(HWND dialog, HDC dc) {
  RECT rc;
  GetClientRect(dialog, &rc);
  FillRect(dc, &rc, HBRUSH(GetStockObject(LTGRAY_BRUSH)));
  return TRUE;
}

BOOL OnCtlColor(HWND dialog, HDC dc, HWND control, WORD kind) {
  if (kind == CTLCOLOR_STATIC &&
      (control == GetDlgItem(dialog, IdBallGroupTitle) || control == GetDlgItem(dialog, IdBlockGroupTitle)))
    SetTextColor(dc, GroupTitleColor);
  SetBkColor(dc, DialogFieldBackground);
  return BrushAsResult(HBRUSH(GetStockObject(LTGRAY_BRUSH)));
}

void OnToggle(HWND dialog, const SoundBox& box) {
  SHORT& setting = BlockSettings.*box.Setting;
  setting = setting == 0 ? 1 : 0;
  CheckDlgButton(dialog, box.Id, setting);
}

// A value of 1 or less, typed or read, becomes 1 and the field says so.
void OnRowsKillFocus(HWND dialog) {
  char text[RowsTextSize];
  GetDlgItemText(dialog, IdBlockLines, text, RowsTextSize);
  BlockSettings.BlockLines = ParseNumberWord(text);
  if (BlockSettings.BlockLines <= 1) {
    BlockSettings.BlockLines = 1;
    SetDlgItemText(dialog, IdBlockLines, "1");
  }
}

// ChooseColor starting from the colour, with the program's custom colours; TRUE on a choice.
BOOL PickColor(HWND dialog, COLORREF* color) {
  CHOOSECOLOR cc;
  cc.lStructSize = sizeof(CHOOSECOLOR);
  cc.hwndOwner = dialog;
  cc.hInstance = HINSTANCE();
  cc.rgbResult = *color;
  cc.lpCustColors = CustomColors;
  cc.Flags = CC_RGBINIT;
  cc.lCustData = 0;
  cc.lpfnHook = nullptr;
  cc.lpTemplateName = nullptr;
  if (!ChooseColor(&cc)) return FALSE;
  *color = cc.rgbResult;
  return TRUE;
}

void OnBallColor(HWND dialog) {
  if (PickColor(dialog, &BlockSettings.BallColor)) ReplaceBrush(&Block.BallBrush, BlockSettings.BallColor);
}

void OnBlockColor(HWND dialog) {
  if (!PickColor(dialog, &BlockSettings.BlockColor)) return;
  ReplaceBrush(&Block.BlockBrush, BlockSettings.BlockColor);
  PaintBlocks(1);
}

void OnRestoreBlocks() {
  LayBlocks();
  PaintBlocks(1);
}

BOOL OnCommand(HWND dialog, WPARAM id, WORD notification) {
  for (const SoundBox& box : ToggleBoxes)
    if (static_cast<int>(id) == box.Id) { OnToggle(dialog, box); return FALSE; }
  switch (id) {
    case IDOK: EndDialog(dialog, 1); return TRUE;
    case IDCANCEL: EndDialog(dialog, 0); return FALSE;
    case IdStartPosition:
      if (notification == CBN_SELCHANGE)
        BlockSettings.StartPosition = ToShort(SendDlgItemMessage(dialog, IdStartPosition, CB_GETCURSEL, 0, 0));
      return FALSE;
    case IdAtAllClear:
      if (notification == CBN_SELCHANGE)
        BlockSettings.AtAllClear = ToShort(SendDlgItemMessage(dialog, IdAtAllClear, CB_GETCURSEL, 0, 0));
      return FALSE;
    case IdBlockLines: if (notification == EN_KILLFOCUS) OnRowsKillFocus(dialog); return FALSE;
    case IdBallColor: OnBallColor(dialog); return FALSE;
    case IdBlockColor: OnBlockColor(dialog); return FALSE;
    case IdRestoreBlocks: OnRestoreBlocks(); return FALSE;
    default: return FALSE;
  }
}

}  // namespace

void BlockOption(HWND owner) {
  if (DialogBox(Instance, "DlgBlockOption", owner, FNBLOCKOPTION) == 1) {
    SaveBlockSettings();
    return;
  }
  LoadBlockSettings();
  ReplaceBrush(&Block.BallBrush, BlockSettings.BallColor);
  ReplaceBrush(&Block.BlockBrush, BlockSettings.BlockColor);
  PaintBlocks(1);
}

BOOL FNBLOCKOPTION(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND: return OnEraseBkgnd(dialog, DcFromWParam(wParam));
    case WM_CTLCOLOR: return OnCtlColor(dialog, DcFromWParam(wParam), ControlFromLParam(lParam), HIWORD(lParam));
    case WM_INITDIALOG: return OnInitDialog(dialog);
    case WM_COMMAND: return OnCommand(dialog, wParam, HIWORD(lParam));
    default: return FALSE;
  }
}
