// The headless screen: the window stack composed over the desktop, bottom first.
#include "win/headless/screen.h"

#include "win/dialogs/dialog_internal.h"
#include "win/icon/icon_layout.h"
#include "win/icon/icon_title.h"
#include "win/drawing/objects.h"
#include "win/windows/window_internal.h"

#include <algorithm>

namespace win::headless {

namespace {

// Builds a picture of the screen from a copy of the desktop, so the desktop itself stays free of
// windows. ComposeScreen goes over the window stack twice, first for minimized windows and then
// for the others, and calls ComposeControls for those that are dialogs. Later pixels replace
// earlier ones, so the order of the calls decides what is seen. FillBox cuts boxes at the image's
// edges, so callers may pass rectangles that lie partly or wholly outside.
void FillBox(Image& img, const RECT& r, std::uint32_t px) {
  for (int y = std::max(0, int(r.top)); y < std::min(img.height, int(r.bottom)); ++y)
    for (int x = std::max(0, int(r.left)); x < std::min(img.width, int(r.right)); ++x)
      img.At(x, y) = px;
}

// Right and bottom are exclusive, so for a box from 10 to 20 the right line is column 19.
void DrawFrame(Image& img, const RECT& r, std::uint32_t px) {
  FillBox(img, RECT{r.left, r.top, r.right, r.top + 1}, px);
  FillBox(img, RECT{r.left, r.bottom - 1, r.right, r.bottom}, px);
  FillBox(img, RECT{r.left, r.top, r.left + 1, r.bottom}, px);
  FillBox(img, RECT{r.right - 1, r.top, r.right, r.bottom}, px);
}

// A plain picture of a dialog's controls (there is no font here): fields and lists as boxes
// in the colours the dialog procedure chose, frames and buttons as outlines.
void ComposeControls(Image& screen, const WindowObject& dialog) {
  RECT base = ScreenRectOf(dialog);
  POINT origin = ClientOrigin(dialog);
  for (HWND h : dialog.children) {
    WindowObject* w = FindWindow(h);
    ControlModel* c = FindControl(h);
    if (!w || !c || !w->visible) continue;
    RECT r = c->rect;
    // A control's rectangle counts from the dialog's client area: with the dialog at 100, its
    // client area 3 further in and the control at 7, it is drawn at 110.
    OffsetRect(&r, base.left + origin.x, base.top + origin.y);
    switch (c->kind) {
      case ControlClass::ListBox:
      case ControlClass::Edit:
      case ControlClass::ComboBox:
        // In Windows a combo box's rectangle takes in its dropped list, so just the top 24 rows
        // are drawn.
        if (c->kind == ControlClass::ComboBox) r.bottom = std::min<LONG>(r.bottom, r.top + 24);
        FillBox(screen, r, PixelOf(c->hasBrush ? c->backColor : RGB(255, 255, 255)));
        if ((w->style & WS_BORDER) || c->kind != ControlClass::Edit) DrawFrame(screen, r, PixelOf(RGB(0, 0, 0)));
        break;
      case ControlClass::Button:
        DrawFrame(screen, r, PixelOf(w->enabled ? RGB(0, 0, 0) : RGB(128, 128, 128)));
        if ((c->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) InflateRect(&r, -1, -1), DrawFrame(screen, r, PixelOf(RGB(0, 0, 0)));
        break;
      case ControlClass::Static:
        if ((c->style & SS_TYPEMASK) == SS_BLACKFRAME) DrawFrame(screen, r, PixelOf(RGB(0, 0, 0)));
        if (IconObject* icon = Handles().Find<IconObject>(c->icon, ObjectKind::Icon))
          for (int y = 0; y < icon->image.height; ++y)
            for (int x = 0; x < icon->image.width; ++x)
              if ((icon->image.At(x, y) >> 24) && screen.Contains(r.left + x, r.top + y))
                screen.At(r.left + x, r.top + y) = icon->image.At(x, y);
        break;
    }
  }
}

}  // namespace

Image ComposeScreen(const Image& desktop) {
  Image screen = desktop;
  // Icons lie on the desktop under every window; the others are stacked bottom first.
  for (int pass = 0; pass < 2; ++pass) {
    for (HWND h : TopLevelWindows()) {
      WindowObject* w = FindWindow(h);
      // Pass 0 keeps minimized windows and pass 1 the rest.
      if (!w || !w->visible || (pass == 0) != w->minimized) continue;
      RECT r = ScreenRectOf(*w);
      if (w->minimized) {
        IconObject* icon = Handles().Find<IconObject>(w->icon, ObjectKind::Icon);
        RECT title = IconTitleRect(*w);
        // When DrawIconTitle returns false, the title's place is still filled with its box colour.
        if (!DrawIconTitle(screen, title, w->title, false)) FillBox(screen, title, PixelOf(TitleLook(false).box));
        if (!icon) { FillBox(screen, r, PixelOf(kLightGray)); continue; }
        for (int y = 0; y < icon->image.height; ++y)
          for (int x = 0; x < icon->image.width; ++x) {
            std::uint32_t px = icon->image.At(x, y);
            // A top byte of 0 means see-through; any other value replaces the pixel whole, with no
            // blending.
            if ((px >> 24) && screen.Contains(r.left + x, r.top + y))
              screen.At(r.left + x, r.top + y) = px;
          }
        continue;
      }
      DialogModel* dialog = FindDialog(h);
      FillBox(screen, r, PixelOf(dialog ? dialog->background : kLightGray));
      if (dialog) ComposeControls(screen, *w);
      Frame frame = FrameOf(w->style);
      RECT captionBar{r.left, r.top, r.right, r.top + FrameInsets(w->style).top};
      if (frame == Frame::Caption) FillBox(screen, captionBar, PixelOf(RGB(0, 0, 128)));
      // Drawn last, or the background and caption bar would cover its lines.
      if (frame != Frame::None) DrawFrame(screen, r, PixelOf(RGB(0, 0, 0)));
    }
  }
  return screen;
}

}  // namespace win::headless
