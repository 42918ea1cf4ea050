// The real program started as a user would start it, for the desktop tests of every backend:
// its standard error kept for the failure messages, its own texts whatever the test user's
// locale, and ended by the test (or killed when the test leaves it running).
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace test {

class ProgramProcess {
 public:
  // `env` ("NAME=value") goes on top of the test's environment, less the variables `unset`
  // names and the locale's (LANG is C.UTF-8 unless `env` says otherwise).
  ProgramProcess(const std::string& binary, const std::vector<std::string>& args,
                 const std::vector<std::string>& env, const std::vector<const char*>& unset) {
    char pattern[] = "/tmp/fennimaw-stderr-XXXXXX";
    int fd = mkstemp(pattern);
    errPath_ = pattern;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fd, 2);
      for (const char* v : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) unsetenv(v);
      for (const char* v : unset) unsetenv(v);
      setenv("LANG", "C.UTF-8", 1);
      for (const std::string& e : env) putenv(strdup(e.c_str()));
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(binary.c_str()));
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(binary.c_str(), argv.data());
      _exit(127);
    }
    close(fd);
  }
  ~ProgramProcess() {
    if (!reaped_ && pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    std::remove(errPath_.c_str());
  }
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;

  pid_t Pid() const { return pid_; }
  void Signal(int sig) { kill(pid_, sig); }
  bool Alive() {
    if (reaped_) return false;
    if (waitpid(pid_, &status_, WNOHANG) != pid_) return true;
    reaped_ = true;
    return false;
  }
  // Waits for the exit: the exit code, or -1 after the timeout or on a death by a signal.
  int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (Alive()) {
      if (std::chrono::steady_clock::now() >= until) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }
  // What a -1 from Wait hides, for the failure messages.
  std::string Ending() {
    if (Alive()) return "still running";
    if (WIFSIGNALED(status_)) return std::string("killed by ") + strsignal(WTERMSIG(status_));
    return "exit code " + std::to_string(WEXITSTATUS(status_));
  }
  std::string Stderr() const {
    std::ifstream in(errPath_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  pid_t pid_ = -1;
  int status_ = 0;
  bool reaped_ = false;
  std::string errPath_;
};

}  // namespace test
