// The profile file on the disk: where it lives, reading it whole, and replacing it safely
// (profile.cpp says what a file may be and what a write may touch).
#pragma once

#include "win/profile/profile.h"

#include <sys/types.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace win::profile {

inline constexpr mode_t kNewFileMode = 0600;

// The user's configuration folder: $XDG_CONFIG_HOME when it is absolute, else $HOME/.config.
std::optional<std::string> UserConfigFolder();
// A name without a folder lives in the user's settings folder.
bool IsBare(const char* file);
// The file's path, or why there is none.
struct Location {
  std::string path;
  std::string why;
};
Location Locate(const char* file);
// The folder of a path, with its trailing slash; empty for a bare name.
std::string FolderOf(const std::string& path);

// Closes a descriptor when it goes out of scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int Get() const { return fd_; }
  int Close() {
    if (fd_ < 0) return 0;
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

std::string NotRegular(mode_t mode);

// Who a file belongs to. A save keeps it; a new file takes its folder's, where the process may
// give it (root saving in a user's folder), so that the user's own later saves still work.
struct Owner {
  uid_t uid = static_cast<uid_t>(-1);
  gid_t gid = static_cast<gid_t>(-1);
};

struct FileContents {
  std::string why;  // why the file could not be read; a missing file is no failure
  bool exists = false;
  mode_t mode = kNewFileMode;
  Owner owner;  // of the file; of its folder when there is none yet
  std::string bytes;
};
// Reads a regular file whole; anything else at the name is looked at, never opened.
FileContents ReadFile(const std::string& path);

// The owner of the folder a path lies in; unset when it cannot be read.
Owner FolderOwner(const std::string& path);

// Makes the folder and any missing parents, each readable by its owner only and given the
// owner of the folder it is made in where the process may; 0 or errno.
int MakeFolder(const std::string& folder);
// The file a path names once its symbolic links are followed; it need not exist yet.
std::optional<std::string> FollowLinks(std::string path, int& error);

// The exclusive lock of one file's writers; released when it goes.
class WriteLock {
 public:
  explicit WriteLock(const std::string& target);
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;

  const std::string& Why() const { return why_; }  // empty when the write may go on
  bool Held() const { return held_; }

 private:
  std::string path_;
  FileDescriptor fd_;
  std::string why_;
  bool held_ = false;
};

// Removes the temporaries of writes that were killed before their rename (under the lock).
void RemoveLeftovers(const std::string& target);
// Replaces the file at target with text by a temporary beside it, flushed and renamed over
// it; 0 or the errno of the step that failed, the old file then as it was. The new file has
// the old file's mode and owner: when the process may not give it that owner, nothing is
// replaced and the result is kOwnerNotKept. With `faultBeforeRename` (the tests' fault) it fails just
// before the rename.
inline constexpr int kOwnerNotKept = -1;
int ReplaceFile(const std::string& target, std::string_view text, const FileContents& old,
                bool faultBeforeRename);

// Replaces the file at `path` (a symbolic link followed to the file it names) with what
// `change` makes of its bytes, all under the file's lock: one read and, unless `change` gives
// nothing, one replace. Only a regular file, or none, is changed, and one its owner made
// read-only is left alone. Empty, or why the file was not changed.
std::string ChangeFile(const std::string& path,
                       const std::function<std::optional<std::string>(std::string bytes)>& change,
                       bool faultBeforeRename);

}  // namespace win::profile
