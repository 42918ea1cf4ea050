// The colour chooser (ChooseColor): a modal box of the layer, shown by the backend's own
// chooser, with the program's custom colours handed both ways.
#include "win/dialogs/dialog_manager.h"

#include "win/messages/queue_internal.h"

#include <algorithm>
#include <array>
#include <memory>

namespace win {

namespace {

constexpr const char* kColorChooserCaption = "色の設定";
constexpr int kColorChooserWidth = 300;
constexpr int kColorChooserHeight = 330;

}  // namespace

}  // namespace win

using namespace win;
using namespace win::dialogs;

BOOL ChooseColor(CHOOSECOLOR* cc) {
  if (!cc || cc->lStructSize != sizeof(CHOOSECOLOR) || !HasBackend()) return FALSE;
  std::array<COLORREF, 16> custom;
  // White stands in when the caller passes no array, so the backend still gets sixteen defined
  // colours.
  custom.fill(RGB(255, 255, 255));
  if (cc->lpCustColors) std::copy(cc->lpCustColors, cc->lpCustColors + 16, custom.begin());
  // The mask drops the top byte, so 0x02123456 starts the chooser at 0x123456. Without CC_RGBINIT
  // the caller's rgbResult is ignored and the start is black.
  COLORREF initial = (cc->Flags & CC_RGBINIT) ? (cc->rgbResult & 0xFFFFFF) : RGB(0, 0, 0);

  RECT rc = CentredOnScreen(kColorChooserWidth, kColorChooserHeight);
  HWND box = CreateWindow(kDialogClass, kColorChooserCaption, WS_POPUP | WS_CAPTION, rc.left, rc.top,
                          rc.right - rc.left, rc.bottom - rc.top, cc->hwndOwner, HMENU(),
                          GetProgramInstance(), nullptr);
  // Recorded before the owner is disabled, so that an owner that was already disabled is not
  // enabled on the way out.
  bool ownerWasEnabled = cc->hwndOwner && IsWindowEnabled(cc->hwndOwner);
  if (ownerWasEnabled) EnableWindow(cc->hwndOwner, FALSE);
  HWND kept = GetFocus();
  ShowWindow(box, SW_SHOW);

  // Shared with the backend's callback, which may come after the loop has given up.
  struct Answer {
    bool done = false;
    Backend::ColorChoice choice;
  };
  auto answer = std::make_shared<Answer>();
  answer->choice.custom = custom;
  CurrentBackend().ShowColorChooser(box, initial, custom, [answer](const Backend::ColorChoice& c) {
    answer->done = true;
    answer->choice = c;
    WakeQueue();
  });
  // A negative loop result counts as giving up only if no answer has arrived; one that came in
  // before the loop stopped is still used.
  bool gaveUp = RunModalLoop([answer] { return answer->done; }) < 0 && !answer->done;

  if (ownerWasEnabled && IsWindow(cc->hwndOwner)) EnableWindow(cc->hwndOwner, TRUE);
  if (IsWindow(box)) DestroyWindow(box);
  // Set directly rather than through SetFocus, so no control is sent a focus notification for the
  // return.
  if (FindWindow(kept)) Manager().focus = kept;
  if (gaveUp) return FALSE;
  // Giving up has already returned, so the caller's array is written only past that point, and
  // before the test for a cancelled choice.
  if (cc->lpCustColors)
    for (int i = 0; i < 16; ++i) cc->lpCustColors[i] = answer->choice.custom[i] & 0xFFFFFF;
  if (!answer->choice.chosen) return FALSE;
  cc->rgbResult = answer->choice.color & 0xFFFFFF;
  return TRUE;
}
