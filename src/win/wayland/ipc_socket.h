// The unix stream sockets the compositors' IPC runs over: connect, send, receive, each wait
// bounded, so a compositor that hangs never freezes the desktop for long.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace win::wayland {

// The longest a compositor may take to answer one read or write.
inline constexpr int kIpcTimeoutMs = 2000;

class SocketFd {
 public:
  SocketFd() = default;
  explicit SocketFd(int fd) : fd_(fd) {}
  SocketFd(SocketFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  SocketFd& operator=(SocketFd&& other) noexcept;
  SocketFd(const SocketFd&) = delete;
  SocketFd& operator=(const SocketFd&) = delete;
  ~SocketFd() { Close(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void Close();

 private:
  int fd_ = -1;
};

// A blocking stream socket connected to `path`; invalid, with `why`, when that fails.
SocketFd ConnectUnix(const std::string& path, std::string& why);

// Sends all of `data`. False with `why` on an error, a closed peer or a timeout.
bool SendAll(int fd, std::string_view data, std::string& why);
// Appends exactly `size` bytes to `out`. False with `why` on an early end, error or timeout.
bool ReceiveExactly(int fd, std::size_t size, std::string& out, std::string& why);
// Appends everything up to the peer's end, at most `limit` bytes. False with `why` otherwise.
bool ReceiveToEnd(int fd, std::size_t limit, std::string& out, std::string& why);

// What has arrived on `fd`, appended to `out` without waiting; Closed at the peer's end or an
// error (after appending what came before it).
enum class Received { Some, Nothing, Closed };
Received ReceiveAvailable(int fd, std::string& out);

bool SetNonBlocking(int fd);

}  // namespace win::wayland
