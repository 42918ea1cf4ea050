// The icon's input model: one state machine for the press, the click, the double click, the
// drag and the menu's Move, driven by whichever backend shows the icon.
// Invariant: at most one of a pending click, a drag and a Move is under way.
#include "win/icon/icon_input.h"

#include "win/backend.h"
#include "win/desktop_events.h"
#include "win/icon/icon_layout.h"
#include "win/drawing/objects.h"

#include <cstdlib>

namespace win {

namespace {

// How far the pointer may wander before a press becomes a drag, and between the two clicks
// of a double click, as Windows has it.
constexpr int kDragDistance = 4;
constexpr int kDoubleClickDistance = 4;

bool Near(POINT a, POINT b, int distance) {
  return std::abs(a.x - b.x) <= distance && std::abs(a.y - b.y) <= distance;
}

}  // namespace

POINT IconInput::IconPlace() const {
  WindowObject* w = FindWindow(hwnd_);
  return w ? w->minPosition : POINT{0, 0};
}

void IconInput::ButtonDown(POINT at, std::uint64_t time) {
  switch (state_) {
    case State::Moving:
      // The click that ends a Move puts the icon down; its release is no click of its own.
      EndMove(true);
      state_ = State::Idle;
      return;
    case State::ClickPending:
      // Two presses within the double-click time of each other, close together.
      if (time >= pressTime_ && time - pressTime_ <= host_.DoubleClickTime() &&
          Near(at, clickAt_, kDoubleClickDistance)) {
        state_ = State::Idle;  // the second release is no click of its own
        Open();
        return;
      }
      break;
    default: break;
  }
  state_ = State::Pressed;
  press_ = at;
  pressTime_ = time;
  pressPlace_ = IconPlace();
}

void IconInput::Motion(POINT at) {
  switch (state_) {
    case State::Pressed:
      if (Near(at, press_, kDragDistance)) return;
      state_ = State::Dragging;
      [[fallthrough]];
    case State::Dragging:
      MoveIconTo(POINT{pressPlace_.x + at.x - press_.x, pressPlace_.y + at.y - press_.y}, false);
      return;
    case State::Moving:
      // The icon goes with the pointer from wherever the pointer was when the Move began.
      MoveIconTo(POINT{moveStart_.x + at.x - moveAnchor_.x, moveStart_.y + at.y - moveAnchor_.y}, false);
      return;
    default: return;
  }
}

void IconInput::ButtonUp(POINT at) {
  switch (state_) {
    case State::Pressed:
      // A click, unless a second one follows within the double-click time.
      state_ = State::ClickPending;
      menuDue_ = CurrentBackend().Now() + host_.DoubleClickTime();
      clickAt_ = at;
      host_.WakeAt(menuDue_);
      return;
    case State::Dragging:
      state_ = State::Idle;
      MoveIconTo(POINT{pressPlace_.x + at.x - press_.x, pressPlace_.y + at.y - press_.y}, true);
      return;
    default: return;
  }
}

void IconInput::Key(IconKey key) {
  if (state_ == State::Moving) {
    EndMove(key == IconKey::Enter);
    state_ = State::Idle;
    return;
  }
  if (key == IconKey::Enter) {
    state_ = State::Idle;
    Open();
  }
}

void IconInput::Command(IconCommand command) {
  switch (command) {
    case IconCommand::Restore: state_ = State::Idle; Open(); return;
    case IconCommand::Move:
      state_ = State::Moving;
      moveStart_ = IconPlace();
      moveAnchor_ = host_.Pointer();
      host_.CapturePointer(true);
      return;
    case IconCommand::Close: state_ = State::Idle; events::CloseAsked(hwnd_); return;
  }
}

void IconInput::Tick() {
  if (state_ != State::ClickPending) return;
  if (CurrentBackend().Now() < menuDue_) {
    host_.WakeAt(menuDue_);
    return;
  }
  state_ = State::Idle;
  host_.ShowMenu();
}

void IconInput::Open() {
  if (host_.RestoreMinimised()) return;
  events::IconOpened(hwnd_);
}

void IconInput::MoveIconTo(POINT p, bool keepOnScreen) {
  WindowObject* w = FindWindow(hwnd_);
  if (!w || !w->minimized) return;
  if (keepOnScreen) p = KeepIconOnScreen(*w, p, CurrentBackend().ScreenRect());
  events::IconMoved(hwnd_, p);
}

void IconInput::EndMove(bool place) {
  host_.CapturePointer(false);
  WindowObject* w = FindWindow(hwnd_);
  MoveIconTo(place && w ? w->minPosition : moveStart_, true);
}

}  // namespace win
