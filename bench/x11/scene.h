// The scene every run of the desktop benchmark stands in: an Xvfb of its own, a few ordinary
// windows of another client, the pointer moving through XTEST, and on request a crowd of
// windows that another client keeps creating and destroying. Each piece owns what it starts
// and ends it when it goes, so a run leaves no process and no window behind.
#pragma once

#include <xcb/xcb.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <sys/types.h>

namespace bench {

class Xvfb {
 public:
  Xvfb(int width, int height);
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;
  pid_t Pid() const { return pid_; }
  const std::string& Display() const { return display_; }
  void Kill(int sig);

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Plain top-level windows in a grid, as a user's programs would leave them without a window
// manager; held while the object lives.
class WindowsClient {
 public:
  WindowsClient(const std::string& display, int width, int height, int count);
  ~WindowsClient();
  WindowsClient(const WindowsClient&) = delete;
  WindowsClient& operator=(const WindowsClient&) = delete;
  bool Ok() const;

 private:
  xcb_connection_t* c_ = nullptr;
};

// The pointer swept over the whole screen along a fixed figure, 50 moves a second, from a
// thread of its own, so that every run sees the same hand.
class PointerMover {
 public:
  PointerMover(const std::string& display, int width, int height);
  ~PointerMover();
  PointerMover(const PointerMover&) = delete;
  PointerMover& operator=(const PointerMover&) = delete;
  bool Ok() const { return ok_; }
  // The sweep from its start again, now: every measured window sees the same path.
  void Restart() { restart_ = true; }

 private:
  void Loop(int width, int height);
  xcb_connection_t* c_ = nullptr;
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<bool> restart_{false};
  std::thread thread_;
};

// Window churn: `count` small windows at seeded random places, the oldest destroyed and a new
// one created and mapped `perSecond` times a second (0: they stand still). The server is asked
// for a reply every 10 ms so the churn keeps pace with it rather than queueing without end.
class Churner {
 public:
  Churner(const std::string& display, int width, int height, int count, double perSecond);
  ~Churner();
  Churner(const Churner&) = delete;
  Churner& operator=(const Churner&) = delete;
  bool Ok() const { return ok_; }
  // Windows created since the start of the churn.
  std::uint64_t Created() const { return created_.load(); }

 private:
  void Loop(int width, int height, int count, double perSecond);
  xcb_connection_t* c_ = nullptr;
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> created_{0};
  std::thread thread_;
};

}  // namespace bench
