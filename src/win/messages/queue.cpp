// The message queue of the program's one thread: posted messages first, then the desktop's
// repaint, then due timers, as Windows orders them; between them the backend waits.
// Invariant: a timer has at most one WM_TIMER outstanding, and a due time never lies in the
// past by more than one interval.
#include "win/backend.h"
#include "win/drawing/objects.h"
#include "win/messages/queue_internal.h"
#include "win/windows/window_internal.h"

#include <algorithm>
#include <csignal>
#include <deque>
#include <optional>

namespace win {

namespace {

struct Timer {
  HWND hwnd;
  UINT id = 0;
  UINT interval = 0;
  std::uint64_t due = 0;
};

struct QueueState {
  std::deque<MSG> posted;
  std::vector<Timer> timers;
  bool quit = false;
  int quitCode = 0;
  std::uint64_t lastTime = 0;
};

QueueState& Queue() {
  // Never destroyed: a shut-down run from an exit handler comes after static destruction.
  static QueueState& state = *new QueueState;
  return state;
}

volatile std::sig_atomic_t pendingSignal = 0;

void OnTerminationSignal(int sig) { pendingSignal = sig; }

std::optional<std::uint64_t> NextTimerDue() {
  std::optional<std::uint64_t> next;
  for (const Timer& t : Queue().timers)
    if (!next || t.due < *next) next = t.due;
  return next;
}

// Takes the next message if one is ready now; false when the caller has to wait.
bool TakeReadyMessage(MSG* msg) {
  QueueState& q = Queue();
  if (!q.posted.empty()) {
    *msg = q.posted.front();
    q.posted.pop_front();
    return true;
  }
  if (DesktopNeedsRepaint()) RepaintDesktop();
  std::uint64_t now = CurrentBackend().Now();
  Timer* due = nullptr;
  for (Timer& t : q.timers)
    if (t.due <= now && (!due || t.due < due->due)) due = &t;
  if (due) {
    *msg = MSG{due->hwnd, WM_TIMER, due->id, 0, static_cast<DWORD>(now), {}};
    due->due += due->interval;
    if (due->due <= now) due->due = now + due->interval;
    return true;
  }
  return false;
}

// Drawing still waiting to be sent reaches the screen before the program sleeps.
bool WaitForInput(std::optional<std::uint64_t> deadline) {
  SendDesktopFills();
  return CurrentBackend().Wait(deadline);
}

}  // namespace

void InstallTerminationSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnTerminationSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    // One ignored when the process started stays ignored: nohup means it.
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &sa, nullptr);
  }
}

int PendingTerminationSignal() { return pendingSignal; }
void ClearTerminationSignal() { pendingSignal = 0; }

// Windows ending the session: every top-level window of the program hears WM_ENDSESSION
// with TRUE, then the process ends without leaving its loop.
void TellWindowsSessionEnds() {
  std::vector<HWND> windows = TopLevelWindows();
  for (HWND h : windows) {
    WindowObject* w = FindWindow(h);
    if (w && !w->foreign) SendMessage(h, WM_ENDSESSION, TRUE, 0);
  }
}

void EndSession() {
  TellWindowsSessionEnds();
  EndProcess(0);
}

bool QuitRequested() { return Queue().quit; }

bool HasPostedMessage(HWND hwnd, UINT message) {
  for (const MSG& m : Queue().posted)
    if (m.hwnd == hwnd && m.message == message) return true;
  return false;
}

void KillWindowTimers(HWND hwnd) {
  std::erase_if(Queue().timers, [&](const Timer& t) { return t.hwnd == hwnd; });
}

void DropWindowMessages(HWND hwnd) {
  std::erase_if(Queue().posted, [&](const MSG& m) { return m.hwnd == hwnd && m.message != WM_QUIT; });
}

void ResetQueue() {
  QueueState& q = Queue();
  q.posted.clear();
  q.timers.clear();
  q.quit = false;
  q.quitCode = 0;
}

void WakeQueue() { Queue().posted.push_back(MSG{HWND(), WM_NULL, 0, 0, 0, {}}); }

bool PumpOne(bool wait) {
  MSG msg;
  for (;;) {
    if (PendingTerminationSignal()) EndSession();
    if (TakeReadyMessage(&msg)) break;
    if (!wait) return false;
    if (!WaitForInput(NextTimerDue())) return false;
  }
  if (msg.message == WM_QUIT) {
    Queue().quit = true;
    Queue().quitCode = static_cast<int>(msg.wParam);
    return true;
  }
  TranslateMessage(&msg);
  DispatchMessage(&msg);
  return true;
}

bool PumpUntil(std::uint64_t time) {
  for (;;) {
    if (Queue().quit) return false;
    MSG msg;
    if (PendingTerminationSignal()) EndSession();
    if (TakeReadyMessage(&msg)) {
      if (msg.message == WM_QUIT) {
        Queue().quit = true;
        Queue().quitCode = static_cast<int>(msg.wParam);
        return false;
      }
      TranslateMessage(&msg);
      DispatchMessage(&msg);
      continue;
    }
    if (CurrentBackend().Now() >= time) return true;
    std::optional<std::uint64_t> next = NextTimerDue();
    std::uint64_t deadline = next ? std::min(*next, time) : time;
    if (!WaitForInput(deadline)) return false;
  }
}

int RunModalLoop(const std::function<bool()>& ended) {
  while (!ended()) {
    if (Queue().quit) return -1;
    if (!PumpOne(true)) return -1;  // nothing can ever happen: the box is given up
  }
  return 0;
}

}  // namespace win

using namespace win;

BOOL GetMessage(MSG* msg, HWND, UINT, UINT) {
  QueueState& q = Queue();
  if (!msg) return FALSE;
  for (;;) {
    if (q.quit) {
      *msg = MSG{HWND(), WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, 0, {}};
      return FALSE;
    }
    if (PendingTerminationSignal()) EndSession();
    if (TakeReadyMessage(msg)) {
      if (msg->message == WM_QUIT) {
        q.quit = true;
        q.quitCode = static_cast<int>(msg->wParam);
        return FALSE;
      }
      return TRUE;
    }
    if (!WaitForInput(NextTimerDue())) {
      // Nothing will ever arrive again: the loop ends as if the program were told to quit.
      q.quit = true;
    }
  }
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg || msg->message == WM_NULL) return 0;
  WindowObject* w = FindWindow(msg->hwnd);
  if (!w || !w->proc) return 0;
  LRESULT r = w->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
  if (msg->message == WM_TIMER && HasBackend())
    CurrentBackend().TimerDispatched(msg->hwnd, static_cast<UINT>(msg->wParam));
  return r;
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (hwnd && !FindWindow(hwnd)) return FALSE;
  Queue().posted.push_back(MSG{hwnd, message, wParam, lParam, 0, {}});
  return TRUE;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowObject* w = FindWindow(hwnd);
  if (!w || !w->proc) return 0;
  return w->proc(hwnd, message, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
  Queue().posted.push_back(MSG{HWND(), WM_QUIT, static_cast<WPARAM>(exitCode), 0, 0, {}});
}

UINT SetTimer(HWND hwnd, UINT id, UINT elapse, TIMERPROC) {
  if (!FindWindow(hwnd) || id == 0 || !HasBackend()) return 0;
  if (!CurrentBackend().AcceptTimer(id)) return 0;
  UINT interval = std::max<UINT>(elapse, 1);
  std::uint64_t due = CurrentBackend().Now() + interval;
  for (Timer& t : Queue().timers) {
    if (t.hwnd == hwnd && t.id == id) {  // setting a timer again replaces it
      t.interval = interval;
      t.due = due;
      return id;
    }
  }
  Queue().timers.push_back(Timer{hwnd, id, interval, due});
  return id;
}

BOOL KillTimer(HWND hwnd, UINT id) {
  auto& timers = Queue().timers;
  auto it = std::find_if(timers.begin(), timers.end(),
                         [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == timers.end()) return FALSE;
  timers.erase(it);
  // A WM_TIMER already taken from the queue is gone; none is left waiting.
  return TRUE;
}
