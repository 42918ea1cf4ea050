// The window sources' timer: frequent looks while windows change, seldom ones once they keep
// still, and frequent again at the next change.
#include "win/wayland/source_wakeup.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Waits for the wakeup's descriptor and takes one expiry of its timer.
bool NextLook(win::wayland::SourceWakeup& wakeup) {
  pollfd p{wakeup.Fd(), POLLIN, 0};
  return ::poll(&p, 1, 5000) == 1 && wakeup.TimeToLook();
}

TEST(SourceWakeup, LooksOftenWhileWindowsChangeAndSeldomWhenTheyKeepStill) {
  int events[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, events), 0);
  win::wayland::SourceWakeup wakeup;
  std::string why;
  ASSERT_TRUE(wakeup.Open(events[0], 5ms, why)) << why;
  EXPECT_EQ(wakeup.Period(), 5ms);
  for (int i = 0; i < win::wayland::kQuickLooks; ++i) ASSERT_TRUE(NextLook(wakeup)) << "look " << i;
  EXPECT_EQ(wakeup.Period(), 20ms) << "still windows are looked at a quarter as often";
  EXPECT_TRUE(NextLook(wakeup)) << "and still looked at";
  wakeup.Changed();
  EXPECT_EQ(wakeup.Period(), 5ms);
  for (int i = 0; i + 1 < win::wayland::kQuickLooks; ++i) ASSERT_TRUE(NextLook(wakeup));
  wakeup.Changed();
  ASSERT_TRUE(NextLook(wakeup));
  EXPECT_EQ(wakeup.Period(), 5ms) << "a change restarts the frequent looks";
  // An event wakes it without a look being due.
  ASSERT_EQ(::write(events[1], "x", 1), 1);
  pollfd p{wakeup.Fd(), POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 5000), 1);
  wakeup.Close();
  ::close(events[0]);
  ::close(events[1]);
}

}  // namespace
