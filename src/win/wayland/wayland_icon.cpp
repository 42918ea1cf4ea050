// The icon's surface: its place on the output it lies on, its picture, its input.
#include "win/wayland/wayland_icon.h"

#include "win/backend.h"
#include "win/icon/icon_layout.h"
#include "win/drawing/objects.h"
#include "win/qt/qt_icon_title.h"
#include "win/qt/qt_image.h"
#include "win/qt/qt_look.h"


#include <QPainter>

#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>

namespace win::wayland {

// `input_` is handed `*this` while the members declared after it (`surface_`, `clickTimer_`,
// `menu_`) are not built yet, so its constructor must not call back into `ShowMenu` or `WakeAt`.
Icon::Icon(Display& display, HWND hwnd, DesktopAt desktopAt, std::function<POINT()> pointer,
           std::function<void(Icon*, bool)> capture)
    : display_(display), hwnd_(hwnd), desktopAt_(std::move(desktopAt)), pointer_(std::move(pointer)),
      capture_(std::move(capture)), input_(hwnd, *this) {
  clickTimer_.setSingleShot(true);
  clickTimer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&clickTimer_, &QTimer::timeout, [this] { input_.Tick(); });
}

Icon::~Icon() = default;

// `coverChanged` runs last, when `surface_` is already gone, so a listener that asks `Cover()` or
// `On()` gets empty and null. An icon already hidden tells nobody.
void Icon::Hide() {
  menu_.reset();  // it stands on the desktop surface the icon lay on
  bool was = surface_ != nullptr;
  surface_.reset();
  on_ = nullptr;
  if (was && coverChanged) coverChanged();
}

void Icon::Update() {
  WindowObject* w = FindWindow(hwnd_);
  if (!w) return;
  RECT frame = IconFrameRect(*w);
  RECT onRect{};
  LayerSurface* on = desktopAt_(POINT{frame.left, frame.top}, onRect);
  if (!on) return;
  bool moved = !EqualRect(&frame, &frame_);
  frame_ = frame;
  int width = frame.right - frame.left, height = frame.bottom - frame.top;
  // Its buffers at the output's scale, so that its title's text is drawn at full resolution.
  if (surface_ && (on != on_ || on->OutputScale() != scale_)) surface_.reset();
  on_ = on;
  onRect_ = onRect;
  if (!surface_) {
    scale_ = on->OutputScale();
    surface_ = std::make_unique<LayerSurface>(
        display_, *on, frame.left - onRect.left, frame.top - onRect.top, width, height,
        [this](std::uint32_t* px, int stride, const RECT& r, bool) { Fill(px, stride, r); }, scale_);
    static const Region nowhere;
    surface_->SetInputRegion(&nowhere);
    picture_ = QImage();
    cover_ = Region();
    moved = true;
  } else if (moved) {
    surface_->PlaceOnParent(frame.left - onRect.left, frame.top - onRect.top, width, height);
    picture_ = QImage();
  }
  Region cover = CoverOf(*w);
  cover.Translate(-frame.left, -frame.top);
  if (!cover.Equals(cover_) || moved) {
    cover_ = cover;
    if (coverChanged) coverChanged();
  }
  Render();
}

// The icon's opaque pixels and its title box; the rest stays transparent, the desktop shows.
void Icon::Render() {
  WindowObject* w = FindWindow(hwnd_);
  if (!w || !surface_) return;
  int width = frame_.right - frame_.left, height = frame_.bottom - frame_.top;
  QImage next(width * scale_, height * scale_, QImage::Format_ARGB32_Premultiplied);
  next.setDevicePixelRatio(scale_);
  next.fill(Qt::transparent);
  {
    // The picture in the layout's pixels: the icon's own pixels doubled as they are, the
    // title's text drawn at the buffer's resolution.
    QPainter p(&next);
    IconObject* icon = Handles().Find<IconObject>(w->icon, ObjectKind::Icon);
    QImage image = icon ? qt::ToQImage(icon->image) : QImage(kIconSize, kIconSize, QImage::Format_ARGB32);
    if (!icon) image.fill(qt::ToQColor(kLightGray));
    p.drawImage(QPoint(w->minPosition.x - frame_.left, w->minPosition.y - frame_.top), image);
    RECT box = IconTitleRect(*w);
    QRect titleBox(box.left - frame_.left, box.top - frame_.top, box.right - box.left, box.bottom - box.top);
    QString title = QString::fromStdString(w->title);
    qt::PaintIconTitle(p, titleBox, title, Focused());
  }
  if (next == picture_) return;
  picture_ = next;
  surface_->Damage(Region(RECT{0, 0, width * scale_, height * scale_}));
  surface_->Present();
}

// `stride` counts pixels, not bytes. Whatever lies outside `picture_`, or all of `r` while it is
// null, is written as transparent.
void Icon::Fill(std::uint32_t* px, int stride, const RECT& r) const {
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      px[std::size_t(y) * stride + x] =
          picture_.valid(x, y) ? std::uint32_t(reinterpret_cast<const QRgb*>(picture_.constScanLine(y))[x]) : 0u;
}

// The keyboard is looked for on the parent, `on_`, not on the icon's own surface. Without a
// `keyed` callback the icon is never focused.
bool Icon::Focused() const {
  return on_ && keyed && keyed(this) && display_.KeyboardSurface() == on_->Surface();
}

void Icon::Key(xkb_keysym_t symbol) {
  // The menu's grab gives it the keys while it is up.
  if (menu_) return menu_->Key(symbol);
  if (!Focused()) return;
  switch (symbol) {
    case XKB_KEY_Return:
    case XKB_KEY_KP_Enter: input_.Key(IconKey::Enter); return;
    case XKB_KEY_Escape: input_.Key(IconKey::Escape); return;
    default: return;
  }
}

Region Icon::Cover() const {
  if (!surface_) return Region();
  Region cover = cover_;
  cover.Translate(frame_.left, frame_.top);
  return cover;
}

void Icon::Button(POINT at, std::uint32_t time, bool pressed) {
  if (!pressed) {
    input_.ButtonUp(at);
    return;
  }
  // A press during a Move belongs to the move and leaves the keyboard's place alone.
  if (clicked && !input_.Moving()) clicked(this);
  input_.ButtonDown(at, time);
}

// Just above the icon, on the desktop surface it lies on, as the menu of an icon stands.
void Icon::ShowMenu() {
  menu_.reset();
  // A compositor without xdg-shell has no popups: then the icon has no menu.
  if (!surface_ || !on_ || !display_.WmBase()) return;
  const RECT anchor{frame_.left - onRect_.left, frame_.top - onRect_.top, frame_.right - onRect_.left,
                    frame_.bottom - onRect_.top};
  enum { kRestore, kMove, kClose };
  menu_ = std::make_unique<Menu>(display_, *on_, anchor,
                                 std::vector<Menu::Item>{{"&Restore", kRestore}, {"&Move", kMove}, {nullptr, -1},
                                                         {"&Close", kClose}},
                                 [this](int id) {
                                   menu_.reset();
                                   switch (id) {
                                     case kRestore: input_.Command(IconCommand::Restore); return;
                                     case kMove: input_.Command(IconCommand::Move); return;
                                     case kClose: input_.Command(IconCommand::Close); return;
                                     default: return;
                                   }
                                 });
  // Requests wait in the client's buffer until flushed, and a menu opened from the timer has no
  // Wayland event behind it to send them.
  display_.Flush();
}

bool Icon::CloseMenu() {
  if (!menu_) return false;
  menu_->Dismiss();
  return true;
}

void Icon::WakeAt(std::uint64_t time) {
  std::uint64_t now = CurrentBackend().Now();
  // Unsigned times would wrap if subtracted when `time` has passed, so that case waits 0. The cap
  // keeps the wait within an int; starting again replaces an earlier wait.
  clickTimer_.start(int(std::min<std::uint64_t>(time > now ? time - now : 0, 1u << 30)));
}

}  // namespace win::wayland
