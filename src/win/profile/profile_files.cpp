// The profile file on the disk: naming it, reading it, and writing it under its lock by a
// temporary renamed into place.
#include "win/profile/profile_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

win::ProfileFileCounts counts;

}  // namespace

namespace win::profile {

namespace {

// A writer holds the lock for one file's write, milliseconds; one that holds it longer is
// not waited for past this, as a shut-down must end.
constexpr int kLockWaitMs = 2000;
constexpr int kMostLinks = 40;      // as the kernel's own limit

}  // namespace

// --- Naming the file -----------------------------------------------------------------------

bool IsBare(const char* file) { return file && !std::strchr(file, '/'); }

namespace {

bool IsPlainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    if (c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

// An absolute folder named by an environment variable, without trailing slashes.
std::optional<std::string> AbsoluteFolder(const char* variable) {
  const char* value = std::getenv(variable);
  if (!value || value[0] != '/') return std::nullopt;
  std::string folder = value;
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

std::optional<std::string> UserConfigFolder() {
  if (std::optional<std::string> xdg = AbsoluteFolder("XDG_CONFIG_HOME")) return xdg;
  if (std::optional<std::string> home = AbsoluteFolder("HOME")) return *home + "/.config";
  return std::nullopt;
}

Location Locate(const char* file) {
  if (!file) return {{}, "no file name was given"};
  if (!IsBare(file)) return {file, {}};
  if (!IsPlainName(file)) return {{}, "the name is not a plain file name"};
  if (std::optional<std::string> config = UserConfigFolder()) return {*config + "/fennimaw/" + file, {}};
  const char* home = std::getenv("HOME");
  return {{},
          std::string("no settings folder: ") +
              (home && *home ? "HOME is not an absolute path" : "HOME is not set") +
              " and XDG_CONFIG_HOME names no absolute folder"};
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

namespace {

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// --- Reading -------------------------------------------------------------------------------

namespace {

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a plain file";
}

}  // namespace

std::string NotRegular(mode_t mode) {
  return std::string("it is ") + KindOf(mode) + ", not a regular file";
}

Owner FolderOwner(const std::string& path) {
  const std::string folder = FolderOf(path);
  struct stat status {};
  if (::stat(folder.empty() ? "." : folder.c_str(), &status) != 0) return {};
  return {status.st_uid, status.st_gid};
}

FileContents ReadFile(const std::string& path) {
  FileContents contents;
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    if (errno != ENOENT) contents.why = std::strerror(errno);
    else contents.owner = FolderOwner(path);
    return contents;
  }
  if (!S_ISREG(status.st_mode)) {
    contents.why = NotRegular(status.st_mode);
    return contents;
  }
  // Without blocking: the name may have become a pipe since the stat.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.Get() < 0) {
    if (errno != ENOENT) contents.why = std::strerror(errno);
    return contents;
  }
  if (::fstat(fd.Get(), &status) != 0) {
    contents.why = std::strerror(errno);
    return contents;
  }
  if (!S_ISREG(status.st_mode)) {
    contents.why = NotRegular(status.st_mode);
    return contents;
  }
  ++counts.reads;
  contents.exists = true;
  contents.mode = status.st_mode & 07777;
  contents.owner = {status.st_uid, status.st_gid};
  // Room for the size the file has; more only if it has grown since (a read that fills the
  // room is followed by one into a small buffer, which finds the end without a copy).
  if (status.st_size > 0) contents.bytes.resize(static_cast<std::size_t>(status.st_size));
  std::size_t have = 0;
  char more[4096];
  for (;;) {
    const bool full = have == contents.bytes.size();
    const ssize_t got =
        full ? ::read(fd.Get(), more, sizeof more)
             : ::read(fd.Get(), contents.bytes.data() + have, contents.bytes.size() - have);
    if (full && got > 0) {
      contents.bytes.append(more, static_cast<std::size_t>(got));
      have += static_cast<std::size_t>(got);
      continue;
    }
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      contents.why = std::strerror(errno);
      contents.exists = false;
      contents.bytes.clear();
      return contents;
    }
    have += static_cast<std::size_t>(got);
  }
  contents.bytes.resize(have);
  return contents;
}

// --- Writing -------------------------------------------------------------------------------

namespace {

// Gives the descriptor's file the owner, where it has another; 0 or errno.
int GiveOwner(int fd, const Owner& owner) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return errno;
  const bool sameUser = owner.uid == static_cast<uid_t>(-1) || owner.uid == status.st_uid;
  const bool sameGroup = owner.gid == static_cast<gid_t>(-1) || owner.gid == status.st_gid;
  if (sameUser && sameGroup) return 0;
  return ::fchown(fd, owner.uid, owner.gid) == 0 ? 0 : errno;
}

}  // namespace

// Makes the folder and any missing parents, each readable by its owner only. A folder made
// in another user's folder (root saving a user's settings) is given to that user, where the
// process may, or the user could no longer save there.
int MakeFolder(const std::string& folder) {
  for (std::size_t i = 1; i <= folder.size(); ++i) {
    if (i < folder.size() && folder[i] != '/') continue;
    const std::string part = folder.substr(0, i);
    struct stat status {};
    if (::stat(part.c_str(), &status) == 0) {
      if (!S_ISDIR(status.st_mode)) return ENOTDIR;
      continue;
    }
    if (::mkdir(part.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      return errno;
    }
    // Through a descriptor of the folder itself: a link put in its place is not followed.
    FileDescriptor made(::open(part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (made.Get() >= 0) (void)GiveOwner(made.Get(), FolderOwner(part));
  }
  return 0;
}

// The file a path names once its symbolic links are followed; it need not exist yet.
std::optional<std::string> FollowLinks(std::string path, int& error) {
  for (int hop = 0; hop <= kMostLinks; ++hop) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
      if (errno == ENOENT) return path;
      error = errno;
      return std::nullopt;
    }
    if (!S_ISLNK(status.st_mode)) return path;
    std::vector<char> target(PATH_MAX + 1);
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length < 0 || static_cast<std::size_t>(length) >= target.size()) {
      error = length < 0 ? errno : ENAMETOOLONG;
      return std::nullopt;
    }
    std::string next(target.data(), static_cast<std::size_t>(length));
    path = next.starts_with('/') ? next : FolderOf(path) + next;
  }
  error = ELOOP;
  return std::nullopt;
}

namespace {

void SleepMs(int ms) {
  timespec t{0, ms * 1000000L};
  ::nanosleep(&t, nullptr);
}

}  // namespace

namespace {

// Opens the lock file, making it when there is none; a new one is its folder owner's, as the
// settings file is.
int OpenLockFile(const std::string& path) {
  constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  for (;;) {
    const int fd = ::open(path.c_str(), kFlags);
    if (fd >= 0 || errno != ENOENT) return fd;
    const int made = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, kNewFileMode);
    if (made >= 0) {
      (void)GiveOwner(made, FolderOwner(path));
      return made;
    }
    if (errno != EEXIST) return -1;  // else another writer made it meanwhile: open that one
  }
}

}  // namespace

WriteLock::WriteLock(const std::string& target)
    : path_(FolderOf(target) + "." + NameOf(target) + ".lock"), fd_(OpenLockFile(path_)) {
  if (fd_.Get() < 0) {
    why_ = std::strerror(errno);
    return;
  }
  struct stat status {};
  if (::fstat(fd_.Get(), &status) != 0) {
    why_ = std::strerror(errno);
    return;
  }
  if (!S_ISREG(status.st_mode)) {
    why_ = "its lock file " + path_ + " is " + KindOf(status.st_mode);
    return;
  }
  for (int waited = 0;; waited += 10) {
    if (::flock(fd_.Get(), LOCK_EX | LOCK_NB) == 0) {
      held_ = true;
      return;
    }
    if (errno == EINTR) continue;
    // A file system without locks (an NFS mount without its lock service) still takes
    // the write, unguarded, rather than none.
    if (errno == ENOLCK) return;
    if (errno != EWOULDBLOCK) {
      why_ = std::strerror(errno);
      return;
    }
    if (waited >= kLockWaitMs) {
      why_ = "another process has held its lock " + path_ + " for " +
             std::to_string(kLockWaitMs / 1000) + " seconds";
      return;
    }
    SleepMs(10);
  }
}

namespace {

// The prefix of a write's temporaries; mkstemp adds six characters.
std::string TemporaryPrefix(const std::string& target) { return "." + NameOf(target) + ".tmp-"; }

}  // namespace

// Temporaries of writes that were killed before their rename. Only the lock's holder writes,
// so while it is held every temporary of the file is such a leftover.
void RemoveLeftovers(const std::string& target) {
  const std::string folder = FolderOf(target);
  const std::string prefix = TemporaryPrefix(target);
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.size() == prefix.size() + 6 && name.starts_with(prefix)) names.emplace_back(name);
  }
  ::closedir(dir);
  for (const std::string& name : names) ::unlink((folder + name).c_str());
}

namespace {

// A temporary file of this write's own, removed again unless it has been renamed into place.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& target)
      : path_(FolderOf(target) + TemporaryPrefix(target) + "XXXXXX"),
        fd_(::mkostemp(path_.data(), O_CLOEXEC)),
        error_(fd_.Get() < 0 ? errno : 0) {}
  ~TemporaryFile() {
    if (error_ == 0 && !kept_) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  int Error() const { return error_; }  // errno of a failed creation, else 0
  int Fd() const { return fd_.Get(); }
  int Close() { return fd_.Close(); }
  const std::string& Path() const { return path_; }
  void Keep() { kept_ = true; }

 private:
  std::string path_;
  FileDescriptor fd_;
  int error_;
  bool kept_ = false;
};

int WriteAll(int fd, std::string_view text) {
  // In pieces: one write of a hundred megabytes is throttled far longer than a hundred of one.
  constexpr std::size_t kPiece = 1 << 20;
  while (!text.empty()) {
    const ssize_t put = ::write(fd, text.data(), std::min(text.size(), kPiece));
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    text.remove_prefix(static_cast<std::size_t>(put));
  }
  return 0;
}

}  // namespace

// Replaces the file at target with text: a temporary beside it, flushed to the disk, then
// renamed over it. Returns 0, kOwnerNotKept or the errno of the step that failed; the old file
// is then as it was and the temporary is gone.
int ReplaceFile(const std::string& target, std::string_view text, const FileContents& old,
                bool faultBeforeRename) {
  TemporaryFile temporary(target);
  if (temporary.Error() != 0) return temporary.Error();
  // The owner before the mode: a change of owner may clear set-id bits.
  if (const int error = GiveOwner(temporary.Fd(), old.owner); error != 0 && old.exists) {
    return kOwnerNotKept;
  }
  if (::fchmod(temporary.Fd(), old.mode) != 0) return errno;
  if (const int error = WriteAll(temporary.Fd(), text)) return error;
  if (::fsync(temporary.Fd()) != 0) return errno;
  if (temporary.Close() != 0) return errno;
  if (faultBeforeRename) return EIO;
  if (::rename(temporary.Path().c_str(), target.c_str()) != 0) return errno;
  temporary.Keep();
  ++counts.replaces;
  // The rename itself reaches the disk with the folder; a failure here loses nothing.
  const std::string folder = FolderOf(target);
  FileDescriptor dir(
      ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Get() >= 0) ::fsync(dir.Get());
  return 0;
}

namespace {

std::string OwnerNotKept(const Owner& owner) {
  return "it belongs to user " + std::to_string(owner.uid) + " and group " +
         std::to_string(owner.gid) +
         ", and this process may not give its new copy that owner; it is left as it is";
}

}  // namespace

std::string ChangeFile(const std::string& path,
                       const std::function<std::optional<std::string>(std::string bytes)>& change,
                       bool faultBeforeRename) {
  int error = 0;
  const std::optional<std::string> target = FollowLinks(path, error);
  if (!target) return std::strerror(error);
  // Nothing is made beside what is not a file at all (a device's folder is no place for a
  // lock); the read under the lock checks again.
  struct stat status {};
  if (::stat(target->c_str(), &status) == 0 && !S_ISREG(status.st_mode)) return NotRegular(status.st_mode);
  const WriteLock lock(*target);
  if (!lock.Why().empty()) return lock.Why();
  FileContents old = ReadFile(*target);
  if (!old.why.empty()) return old.why;
  // A file its owner made read-only stays as it is, as on Windows.
  if (old.exists && ::access(target->c_str(), W_OK) != 0) return std::strerror(errno);
  const std::optional<std::string> bytes = change(std::move(old.bytes));
  if (!bytes) return {};
  if (lock.Held()) RemoveLeftovers(*target);
  if (const int replaceError = ReplaceFile(*target, *bytes, old, faultBeforeRename))
    return replaceError == kOwnerNotKept ? OwnerNotKept(old.owner) : std::strerror(replaceError);
  return {};
}

}  // namespace win::profile

namespace win {

ProfileFileCounts GetProfileFileCounts() { return counts; }

}  // namespace win
