/*
 * Blocking-style requests and non-blocking event reads over Unix stream sockets. ConnectUnix hands
 * back an owning descriptor, and the send and receive loops wait for readiness before each
 * transfer, so a silent peer ends in a timeout with the reason in `why`. ReceiveAvailable stands
 * apart: it takes what is already there and reports the connection's state instead of a reason.
 */
#include "win/wayland/ipc_socket.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace win::wayland {
namespace {

// Waits until `fd` is ready for `events`; false on timeout or error, with `why`.
bool WaitFor(int fd, short events, std::string& why) {
  pollfd p{fd, events, 0};
  // The timeout bounds one wait, not a whole transfer, and starts afresh after a signal. A hang-up
  // or socket error also counts as ready; the send or recv that follows then reports it.
  for (;;) {
    const int n = ::poll(&p, 1, kIpcTimeoutMs);
    if (n > 0) return true;
    if (n == 0) {
      why = "the compositor did not answer in time";
      return false;
    }
    if (errno != EINTR) {
      why = std::string("poll: ") + std::strerror(errno);
      return false;
    }
  }
}

}  // namespace

SocketFd& SocketFd::operator=(SocketFd&& other) noexcept {
  // Without this check, assigning a descriptor to itself would close it and lose it.
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void SocketFd::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

SocketFd ConnectUnix(const std::string& path, std::string& why) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path that fills sun_path exactly is refused too, which leaves room for the ending zero that
  // the cleared address supplies.
  if (path.empty() || path.size() >= sizeof address.sun_path) {
    why = "socket path too long or empty: " + path;
    return {};
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  SocketFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) {
    why = std::string("socket: ") + std::strerror(errno);
    return {};
  }
  int rc;
  do {
    rc = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    why = "cannot connect to " + path + ": " + std::strerror(errno);
    return {};
  }
  return fd;
}

bool SendAll(int fd, std::string_view data, std::string& why) {
  while (!data.empty()) {
    if (!WaitFor(fd, POLLOUT, why)) return false;
    // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error; otherwise SIGPIPE could end
    // the process.
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      why = std::string("send: ") + std::strerror(errno);
      return false;
    }
    // A send may take part of the data; the loop goes on with the rest.
    data.remove_prefix(std::size_t(n));
  }
  return true;
}

// Appends to `out`, so bytes that came before a failure stay there.
bool ReceiveExactly(int fd, std::size_t size, std::string& out, std::string& why) {
  char chunk[65536];
  while (size > 0) {
    if (!WaitFor(fd, POLLIN, why)) return false;
    const ssize_t n = ::recv(fd, chunk, std::min(size, sizeof chunk), 0);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      why = std::string("recv: ") + std::strerror(errno);
      return false;
    }
    if (n == 0) {
      why = "the compositor closed the connection mid-reply";
      return false;
    }
    out.append(chunk, std::size_t(n));
    size -= std::size_t(n);
  }
  return true;
}

bool ReceiveToEnd(int fd, std::size_t limit, std::string& out, std::string& why) {
  char chunk[65536];
  const std::size_t start = out.size();
  for (;;) {
    if (!WaitFor(fd, POLLIN, why)) return false;
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      why = std::string("recv: ") + std::strerror(errno);
      return false;
    }
    if (n == 0) return true;
    // Counts this call's bytes alone, not what `out` held before, and is checked before appending,
    // so `out` grows by `limit` at most.
    if (out.size() - start + std::size_t(n) > limit) {
      why = "the compositor's reply is larger than " + std::to_string(limit) + " bytes";
      return false;
    }
    out.append(chunk, std::size_t(n));
  }
}

Received ReceiveAvailable(int fd, std::string& out) {
  // A bounded helping per call: a flood of events leaves the rest readable for the next call.
  constexpr std::size_t kMostPerCall = std::size_t(1) << 20;
  char chunk[65536];
  bool some = false;
  // Counts a full chunk per turn however little arrived, so 1 MiB over 64 KiB allows at most 16
  // reads.
  for (std::size_t taken = 0; taken < kMostPerCall; taken += sizeof chunk) {
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n > 0) {
      out.append(chunk, std::size_t(n));
      some = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return some ? Received::Some : Received::Nothing;
    // Bytes read earlier in this call are already in `out`, even though the result says Closed.
    return Received::Closed;  // the end, or an error that ends the connection all the same
  }
  return Received::Some;
}

// Reads the flags first so that setting O_NONBLOCK keeps the others.
bool SetNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

}  // namespace win::wayland
