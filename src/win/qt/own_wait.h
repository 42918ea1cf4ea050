// The program's own wait, which stands in for Qt's loop while none of Qt's widgets is up, and
// the Qt timers of the program's own that it ends by.
#pragma once

#include <QTimer>

#include <cstdint>
#include <optional>
#include <vector>

namespace win::qt {

// The program's own wait until `deadline` (`now` on the desktop's clock); false when it cannot
// stand in for Qt's loop now (a widget of Qt's is up, or Qt's loop wakes in a way it cannot
// watch), and nothing was waited for.
bool OwnWait(std::optional<std::uint64_t> deadline, std::uint64_t now);
// Finds how Qt's loop is woken, once the application stands and before any wait: finding out
// runs Qt's loop, which must not take a signal's news from under a wait that looked for it.
void FindQtWake();

// A timer of the program's in Qt's loop (the icon's click timer): while one runs, the own wait
// ends by its time, and Qt's loop then fires it.
class LoopTimer : public QTimer {
 public:
  LoopTimer();
  ~LoopTimer() override;
};

}  // namespace win::qt
