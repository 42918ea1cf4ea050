// The instance lock: flock on a file beside the socket; the kernel lets go when we end.
#include "win/wayland/wayland_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace win::wayland {

std::string InstanceLockPath() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  std::string name = display && *display ? display : "wayland-0";
  if (name[0] == '/') return name + ".fennimaw.lock";
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return std::string();
  return std::string(runtime) + "/" + name + ".fennimaw.lock";
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) close(fd_);
}

bool InstanceLock::Claim() {
  if (fd_ >= 0) return true;
  std::string path = InstanceLockPath();
  if (path.empty()) return true;
  // Never through a link someone else put there.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) return true;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    bool taken = errno == EWOULDBLOCK;
    close(fd);
    return !taken;
  }
  fd_ = fd;
  return true;
}

}  // namespace win::wayland
