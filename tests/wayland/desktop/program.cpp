/*
 * Forks and execs the program under test with its standard error going to a temporary file that
 * Stderr() reads back, while the destructor kills and reaps a child that Wait() has not reaped and
 * then removes the file.
 */
#include "program.h"

#include "support.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace wltest {

Program::Program(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  char pattern[] = "/tmp/fennimaw-stderr-XXXXXX";
  int fd = mkstemp(pattern);
  errPath_ = pattern;
  const char* binary = std::getenv("FENNIMAW_BINARY");
  std::string path = binary && *binary ? binary : FENNIMAW_BUILT_BINARY;
  pid_ = fork();
  if (pid_ == 0) {
    dup2(fd, 2);
    for (const char* v : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(v);
    setenv("LANG", "C.UTF-8", 1);
    // putenv keeps the pointer it is given, so each entry needs a copy that lasts until the exec.
    for (const std::string& e : env) putenv(strdup(e.c_str()));
    std::vector<char*> argv;
    argv.push_back(path.data());
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    // Reached only when execv fails; _exit keeps the child from running the test's exit handlers
    // or flushing its copied stdio buffers.
    _exit(127);
  }
  close(fd);
}

Program::~Program() {
  if (!reaped_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  std::remove(errPath_.c_str());
}

void Program::Signal(int sig) { kill(pid_, sig); }

int Program::Wait(std::chrono::milliseconds timeout) {
  int status = 0;
  bool done = WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, timeout);
  if (!done) return -1;
  reaped_ = true;
  // A child ended by a signal gives -1, the same as a timeout.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Program::Stderr() const {
  std::ifstream in(errPath_);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace wltest
