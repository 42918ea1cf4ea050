/*
 * Joins the event socket and a periodic timer under one epoll descriptor, so the desktop waits on
 * a single thing. Open sets both up, TimeToLook consumes the timer's expiries and slows it after a
 * quiet spell, and Changed restores the quick pace.
 */
#include "win/wayland/source_wakeup.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/epoll.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace win::wayland {
namespace {

bool Watch(int epoll, int fd, std::string& why) {
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = fd;
  if (::epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event) == 0) return true;
  why = std::string("epoll_ctl: ") + std::strerror(errno);
  return false;
}

}  // namespace

bool SourceWakeup::Open(int events_fd, std::chrono::milliseconds period, std::string& why) {
  epoll_ = SocketFd(::epoll_create1(EPOLL_CLOEXEC));
  if (!epoll_) {
    why = std::string("epoll_create1: ") + std::strerror(errno);
    return false;
  }
  if (!Watch(epoll_.get(), events_fd, why)) return false;
  if (period.count() <= 0) return true;
  timer_ = SocketFd(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
  if (!timer_) {
    why = std::string("timerfd_create: ") + std::strerror(errno);
    return false;
  }
  period_ = period;
  quickLooksLeft_ = kQuickLooks;
  if (!Every(period_)) {
    why = std::string("timerfd_settime: ") + std::strerror(errno);
    return false;
  }
  return Watch(epoll_.get(), timer_.get(), why);
}

bool SourceWakeup::Every(std::chrono::milliseconds period) {
  itimerspec every{};
  every.it_interval.tv_sec = period.count() / 1000;
  // Split because tv_nsec must stay below a full second: 250 ms is 0 s and 250000000 ns.
  every.it_interval.tv_nsec = (period.count() % 1000) * 1000000;
  // The first expiry comes after one period; a zero here would disarm the timer.
  every.it_value = every.it_interval;
  return ::timerfd_settime(timer_.get(), 0, &every, nullptr) == 0;
}

bool SourceWakeup::TimeToLook() {
  if (!timer_) return false;
  std::uint64_t expiries = 0;
  // The read clears the count, so several missed expiries make one look.
  if (::read(timer_.get(), &expiries, sizeof expiries) != sizeof expiries || expiries == 0) return false;
  // Slows down once, at the twelfth look without a change: 250 ms becomes 1000 ms.
  if (quickLooksLeft_ > 0 && --quickLooksLeft_ == 0) Every(period_ * 4);
  return true;
}

std::chrono::milliseconds SourceWakeup::Period() const {
  itimerspec now{};
  if (!timer_ || ::timerfd_gettime(timer_.get(), &now) != 0) return std::chrono::milliseconds(0);
  return std::chrono::milliseconds(now.it_interval.tv_sec * 1000 + now.it_interval.tv_nsec / 1000000);
}

void SourceWakeup::Changed() {
  if (!timer_) return;
  // Rearms only a slowed timer, since setting it restarts the wait.
  if (quickLooksLeft_ == 0) Every(period_);
  quickLooksLeft_ = kQuickLooks;
}

void SourceWakeup::Close() {
  epoll_.Close();
  timer_.Close();
}

}  // namespace win::wayland
