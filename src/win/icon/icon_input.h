// The program's icon as it answers the user's hand, the same on every backend: a click opens
// its system menu (Restore, Move, Close), a double click or Enter opens it, a press and a
// pull drags it, and the menu's Move makes it follow the pointer until a click. A backend
// feeds it raw input in screen coordinates and shows what it asks for through IconHost.
// Invariant: while a drag or a Move is under way the window model holds the icon where the
// user sees it, so what it covers is always where it is.
#pragma once

#include "win/types.h"

#include <cstdint>

namespace win {

enum class IconCommand { Restore, Move, Close };
enum class IconKey { Enter, Escape };

// What the model asks of the backend showing the icon.
class IconHost {
 public:
  virtual ~IconHost() = default;
  // The system menu at the icon; the user's choice comes back through IconInput::Command.
  virtual void ShowMenu() = 0;
  // While a Move is under way, every motion, click and key comes to this icon, wherever the
  // pointer is.
  virtual void CapturePointer(bool capture) = 0;
  // Where the pointer is now, in screen coordinates.
  virtual POINT Pointer() = 0;
  // IconInput::Tick is due at `time` (the backend's clock, milliseconds).
  virtual void WakeAt(std::uint64_t time) = 0;
  // The desktop's double-click time in milliseconds.
  virtual unsigned DoubleClickTime() const { return 500; }
  // Opening the icon brings back first what a window manager minimised in the window's stead
  // (its dialogs): true when there was such a thing, and then nothing else opens.
  virtual bool RestoreMinimised() { return false; }
};

class IconInput {
 public:
  IconInput(HWND hwnd, IconHost& host) : hwnd_(hwnd), host_(host) {}

  // The left button, the pointer and the keys, in screen coordinates. A press carries the
  // input's own time in milliseconds (the server's clock on X), so that a busy moment does
  // not part the two presses of a double click.
  void ButtonDown(POINT at, std::uint64_t time);
  void ButtonUp(POINT at);
  void Motion(POINT at);
  void Key(IconKey key);
  // A choice from the system menu.
  void Command(IconCommand command);
  // Time has passed (WakeAt): a click with no second one is a single click.
  void Tick();

  bool Moving() const { return state_ == State::Moving; }
  bool Dragging() const { return state_ == State::Dragging; }

 private:
  enum class State { Idle, Pressed, Dragging, ClickPending, Moving };

  void Open();
  void MoveIconTo(POINT iconTopLeft, bool keepOnScreen);
  void EndMove(bool place);
  POINT IconPlace() const;

  HWND hwnd_;
  IconHost& host_;
  State state_ = State::Idle;
  POINT press_{};          // where the button went down
  POINT pressPlace_{};     // the icon's place then
  std::uint64_t pressTime_ = 0;  // the input's time of the press
  std::uint64_t menuDue_ = 0;    // when a click with no second one opens the menu (Now's clock)
  POINT clickAt_{};
  POINT moveStart_{};      // the icon's place when the menu's Move began
  POINT moveAnchor_{};     // the pointer's place then
};

}  // namespace win
