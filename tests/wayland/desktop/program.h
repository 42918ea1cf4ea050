// The real program run against the test's compositor: its environment is the test's with
// the compositor's, its standard error kept for the failure messages.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace wltest {

class Program {
 public:
  Program(const std::vector<std::string>& args, const std::vector<std::string>& env);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  pid_t Pid() const { return pid_; }
  void Signal(int sig);
  // Waits for the exit: the exit code, or -1 after the timeout or on a death by a signal.
  int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  std::string Stderr() const;

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::string errPath_;
};

}  // namespace wltest
