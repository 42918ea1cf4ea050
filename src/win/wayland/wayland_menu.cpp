// The popup menu: a QMenu that is never shown draws it and tells where its items lie.
#include "win/wayland/wayland_menu.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QPainter>

#include <xkbcommon/xkbcommon.h>

namespace win::wayland {

Menu::Menu(Display& display, LayerSurface& parent, const RECT& anchor, const std::vector<Item>& items,
           std::function<void(int id)> done)
    : menu_(std::make_unique<QMenu>()), done_(std::move(done)) {
  for (const Item& item : items) {
    if (!item.text) {
      menu_->addSeparator();
      continue;
    }
    items_.emplace_back(menu_->addAction(QString::fromUtf8(item.text)), item.id);
  }
  menu_->ensurePolished();
  menu_->resize(menu_->sizeHint());
  Render();
  PopupRole role;
  role.anchor = anchor;
  role.width = picture_.width();
  role.height = picture_.height();
  role.grabSerial = display.LastPressSerial();
  surface_ = std::make_unique<LayerSurface>(display, parent, role, [this](std::uint32_t* px, int stride, const RECT& r, bool) {
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        px[std::size_t(y) * stride + x] =
            picture_.valid(x, y) ? std::uint32_t(reinterpret_cast<const QRgb*>(picture_.constScanLine(y))[x]) : 0u;
  });
  surface_->onClosed = [this] { Finish(-1); };
  SurfaceInput in;
  in.enter = [this](int x, int y) { Hover(x, y); };
  in.motion = in.enter;
  in.leave = [this] { Highlight(nullptr); };
  in.leftButton = [this](std::uint32_t, bool pressed) {
    if (pressed) {
      pressed_ = true;
    } else if (pressed_) {
      // The release on an item chooses it; on a separator or the frame, nothing.
      for (auto& [action, id] : items_)
        if (action == menu_->activeAction()) return Finish(id);
    }
  };
  in.key = [this](xkb_keysym_t symbol) { Key(symbol); };
  display.Listen(surface_->Surface(), std::move(in));
}

Menu::~Menu() = default;

void Menu::Hover(int x, int y) {
  QAction* at = menu_->actionAt(QPoint(x, y));
  Highlight(at && !at->isSeparator() ? at : nullptr);
}

void Menu::Highlight(QAction* action) {
  if (menu_->activeAction() == action) return;
  menu_->setActiveAction(action);
  Render();
}

// Down from the last item goes round to the first, and up from the first to the last; from
// none, down is the first and up the last.
void Menu::Step(int by) {
  const int n = int(items_.size());
  if (n == 0) return;
  int at = -1;
  for (int i = 0; i < n; ++i)
    if (items_[std::size_t(i)].first == menu_->activeAction()) at = i;
  at = at < 0 ? (by > 0 ? 0 : n - 1) : (at + by + n) % n;
  Highlight(items_[std::size_t(at)].first);
}

void Menu::Key(xkb_keysym_t symbol) {
  switch (symbol) {
    case XKB_KEY_Escape: return Finish(-1);
    case XKB_KEY_Up:
    case XKB_KEY_KP_Up: return Step(-1);
    case XKB_KEY_Down:
    case XKB_KEY_KP_Down: return Step(1);
    case XKB_KEY_Return:
    case XKB_KEY_KP_Enter:
      // As Qt's menus: Enter with nothing highlighted highlights the first item.
      for (auto& [action, id] : items_)
        if (action == menu_->activeAction()) return Finish(id);
      return Step(1);
    default: break;
  }
  // An item's underlined letter chooses it.
  const char32_t c = xkb_keysym_to_utf32(symbol);
  if (c == 0 || c > 0xFFFF || !QChar(char16_t(c)).isLetterOrNumber()) return;
  const QKeySequence typed(QString(QChar(char16_t(c))).toUpper());
  for (auto& [action, id] : items_) {
    const QKeySequence mnemonic = QKeySequence::mnemonic(action->text());
    if (!mnemonic.isEmpty() && !typed.isEmpty() && mnemonic[0].key() == typed[0].key()) return Finish(id);
  }
}

void Menu::Render() {
  QImage next(menu_->size(), QImage::Format_ARGB32_Premultiplied);
  next.fill(Qt::transparent);
  menu_->render(&next, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
  if (next == picture_) return;
  picture_ = next;
  if (!surface_) return;
  surface_->Damage(Region(RECT{0, 0, picture_.width(), picture_.height()}));
  surface_->Present();
}

void Menu::Finish(int id) {
  // `done` may end this menu, and `done_` with it: a copy is called, and nothing after.
  if (auto done = done_) {
    done_ = nullptr;
    done(id);
  }
}

}  // namespace win::wayland
