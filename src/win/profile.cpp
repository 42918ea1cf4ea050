// The profile services over plain files. Outside a batch the file's bytes are the only state:
// a call reads the whole file, and a write lays its change into the bytes (profile_text.h says
// how a text reads and what a change leaves), so each line the write does not own stays as it
// was, byte for byte, and the new file replaces the old one by a rename. A batch keeps one
// reading of the file and its writes until it ends.
//
// What a file may be, and what a write may touch:
// - Only a regular file is read or replaced. Anything else at the name is looked at with
//   stat only and never opened, so a named pipe or a device cannot block or feed the program.
// - A write makes its temporary with mkstemp beside the file it replaces: it never opens a
//   name that already exists, so nothing planted at a temporary's name is written through.
// - A symbolic link is followed to the file it names, which is the file replaced, beside it.
// - Read, change and rename happen under an exclusive flock on ".NAME.lock" beside that file:
//   instances of the program on other displays share the user's file. The lock file stays;
//   temporaries of killed writes are removed by the next write, under the lock.

#include "win/profile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "win/profile_text.h"

namespace {

using win::profile::Document;
using win::profile::Trim;

constexpr mode_t kNewFileMode = 0600;
constexpr int kLockWaitMs = 10000;  // a writer holds the lock for one file's write
constexpr int kMostLinks = 40;      // as the kernel's own limit

// The layer's switches: the snapshot run's read-only mode and the tests' fault; the counts.
struct {
  bool readOnly = false;
  bool faultBeforeRename = false;
} switches;
win::ProfileFileCounts counts;

// A write as the caller made it: a null key removes the section, a null value the key.
struct Write {
  std::string section;
  std::optional<std::string> key;
  std::optional<std::string> value;
};

bool Apply(Document& document, const Write& write) {
  if (!write.key) return document.RemoveSection(write.section);
  if (!write.value) return document.RemoveKey(write.section, *write.key);
  return document.Set(write.section, *write.key, *write.value);
}

// --- Naming the file -----------------------------------------------------------------------

bool IsBare(const char* file) { return file && !std::strchr(file, '/'); }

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

// The file's path, or why there is none.
struct Location {
  std::string path;
  std::string why;
};

Location Locate(const char* file) {
  if (!file) return {{}, "no file name was given"};
  if (!IsBare(file)) return {file, {}};
  if (!IsPlainName(file)) return {{}, "the name is not a plain file name"};
  if (std::optional<std::string> xdg = AbsoluteFolder("XDG_CONFIG_HOME")) {
    return {*xdg + "/fennimaw/" + file, {}};
  }
  if (std::optional<std::string> home = AbsoluteFolder("HOME")) {
    return {*home + "/.config/fennimaw/" + file, {}};
  }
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

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// --- Reading -------------------------------------------------------------------------------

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

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a plain file";
}

std::string NotRegular(mode_t mode) {
  return std::string("it is ") + KindOf(mode) + ", not a regular file";
}

struct FileContents {
  std::string why;  // why the file could not be read; a missing file is no failure
  bool exists = false;
  mode_t mode = kNewFileMode;
  std::string bytes;
};

FileContents ReadFile(const std::string& path) {
  FileContents contents;
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    if (errno != ENOENT) contents.why = std::strerror(errno);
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

// A file that cannot be read is named once, however often it is asked for.
void ReportUnreadable(const std::string& path, const std::string& why) {
  static std::set<std::string> reported;
  if (!reported.insert(path + '\n' + why).second) return;
  std::fprintf(stderr, "%s: cannot read %s: %s; the defaults are used\n",
               program_invocation_short_name, path.c_str(), why.c_str());
}

// The file's text as a read sees it: empty when it is missing or cannot be read.
std::string ReadText(const char* file) {
  const Location location = Locate(file);
  if (location.path.empty()) return {};
  FileContents contents = ReadFile(location.path);
  if (!contents.why.empty()) ReportUnreadable(location.path, contents.why);
  return std::move(contents.bytes);
}

// --- Writing -------------------------------------------------------------------------------

// Makes the folder and any missing parents, each readable by its owner only.
int MakeFolder(const std::string& folder) {
  for (std::size_t i = 1; i <= folder.size(); ++i) {
    if (i < folder.size() && folder[i] != '/') continue;
    const std::string part = folder.substr(0, i);
    struct stat status {};
    if (::stat(part.c_str(), &status) == 0) {
      if (!S_ISDIR(status.st_mode)) return ENOTDIR;
      continue;
    }
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return errno;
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

void SleepMs(int ms) {
  timespec t{0, ms * 1000000L};
  ::nanosleep(&t, nullptr);
}

// The exclusive lock of one file's writers; released when it goes.
class WriteLock {
 public:
  explicit WriteLock(const std::string& target)
      : path_(FolderOf(target) + "." + NameOf(target) + ".lock"),
        fd_(::open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                   kNewFileMode)) {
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

// The prefix of a write's temporaries; mkstemp adds six characters.
std::string TemporaryPrefix(const std::string& target) { return "." + NameOf(target) + ".tmp-"; }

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

// Replaces the file at target with text: a temporary beside it, flushed to the disk, then
// renamed over it. Returns 0 or the errno of the step that failed; the old file is then as it
// was and the temporary is gone.
int ReplaceFile(const std::string& target, std::string_view text, mode_t mode) {
  TemporaryFile temporary(target);
  if (temporary.Error() != 0) return temporary.Error();
  if (::fchmod(temporary.Fd(), mode) != 0) return errno;
  if (const int error = WriteAll(temporary.Fd(), text)) return error;
  if (::fsync(temporary.Fd()) != 0) return errno;
  if (temporary.Close() != 0) return errno;
  if (switches.faultBeforeRename) return EIO;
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

BOOL Fail(const std::string& shown, const std::string& why) {
  std::fprintf(stderr, "%s: cannot write %s: %s\n", program_invocation_short_name, shown.c_str(),
               why.c_str());
  return FALSE;
}

BOOL Fail(const std::string& shown, int error) { return Fail(shown, std::strerror(error)); }

// Lays the writes over the file as it is now, under its lock, and replaces it when they
// changed it: one read and at most one write, whatever the number of writes.
BOOL Commit(const char* file, const std::vector<Write>& writes) {
  const Location location = Locate(file);
  if (location.path.empty()) return Fail(file && *file ? file : "the profile file", location.why);
  const std::string& path = location.path;
  if (IsBare(file)) {
    if (const int error = MakeFolder(FolderOf(path))) return Fail(path, error);
  }
  int error = 0;
  const std::optional<std::string> target = FollowLinks(path, error);
  if (!target) return Fail(path, error);

  // Nothing is made beside what is not a file at all (a device's folder is no place for a
  // lock); the read under the lock checks again.
  struct stat status {};
  if (::stat(target->c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    return Fail(path, NotRegular(status.st_mode));
  }
  const WriteLock lock(*target);
  if (!lock.Why().empty()) return Fail(path, lock.Why());
  FileContents old = ReadFile(*target);
  if (!old.why.empty()) return Fail(path, old.why);
  // A file its owner made read-only stays as it is, as on Windows.
  if (old.exists && ::access(target->c_str(), W_OK) != 0) return Fail(path, errno);

  Document document(std::move(old.bytes));
  bool changed = false;
  for (const Write& write : writes) changed = Apply(document, write) || changed;
  if (!changed) return TRUE;
  if (lock.Held()) RemoveLeftovers(*target);
  if (const int replaceError = ReplaceFile(*target, document.Bytes(), old.mode)) {
    return Fail(path, replaceError);
  }
  return TRUE;
}

// Whether the write can be stored so that it reads back as written.
bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != s.npos; }

bool ValidWrite(const char* section, const char* key, const char* value) {
  if (!section) return false;
  const std::string_view s = Trim(section);
  if (s.empty() || HasLineBreak(s) || s.find(']') != s.npos) return false;
  if (key) {
    const std::string_view k = Trim(key);
    if (k.empty() || HasLineBreak(k) || k.find('=') != k.npos || k.front() == '[' ||
        k.front() == ';') {
      return false;
    }
  }
  return !value || !HasLineBreak(value);
}

// --- The batch -----------------------------------------------------------------------------

struct Batch {
  int depth = 0;
  int writeDepth = 0;  // the depth of the batch that made the first of the writes
  std::string file;
  std::vector<Write> writes;
  std::optional<Document> view;  // the file as first read, with the writes laid over it
};
Batch batch;

bool InBatch(const char* file) { return batch.depth > 0 && file && batch.file == file; }

Document& BatchView() {
  if (!batch.view) {
    batch.view.emplace(ReadText(batch.file.c_str()));
    for (const Write& write : batch.writes) Apply(*batch.view, write);
  }
  return *batch.view;
}

std::string_view WithoutQuotes(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return value;
}

// The value as the caller sees it, or nothing when the file, section or key is missing.
std::optional<std::string> ReadValue(const char* section, const char* key, const char* file) {
  if (!section || !key) return std::nullopt;
  std::optional<std::string> raw;
  if (InBatch(file)) {
    raw = BatchView().Value(Trim(section), Trim(key));
  } else {
    Document document(ReadText(file));
    raw = document.Value(Trim(section), Trim(key));
  }
  if (!raw) return std::nullopt;
  std::string_view value = WithoutQuotes(*raw);
  return std::string(value.substr(0, value.find('\0')));
}

// Windows 3.1 reads a profile number as an optional sign and the decimal digits after it,
// keeping 16 bits; the 16-bit value is returned sign-extended, as a caller casting to int
// expects. The sum wraps in 16 bits, which keeps exactly the low bits of any length of digits.
UINT LeadingNumber(std::string_view text) {
  text = win::profile::TrimLeft(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  std::uint16_t low = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    low = static_cast<std::uint16_t>(low * 10 + (c - '0'));
  }
  if (negative) low = static_cast<std::uint16_t>(0 - low);
  return static_cast<UINT>(static_cast<int>(static_cast<std::int16_t>(low)));
}

}  // namespace

UINT GetPrivateProfileInt(const char* section, const char* key, int def, const char* file) {
  const std::optional<std::string> value = ReadValue(section, key, file);
  // Windows gives the default for an empty value as for a missing one.
  if (!value || value->empty()) return static_cast<UINT>(def);
  return LeadingNumber(*value);
}

int GetPrivateProfileString(const char* section, const char* key, const char* def, char* buffer,
                            int size, const char* file) {
  if (!buffer || size <= 0) return 0;
  const std::optional<std::string> value = ReadValue(section, key, file);
  std::string_view text;
  if (value) {
    text = *value;
  } else {
    // Windows drops a default's trailing blanks.
    text = def ? def : "";
    while (!text.empty() && win::profile::IsBlank(text.back())) text.remove_suffix(1);
  }
  const std::size_t count = std::min(text.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, text.data(), count);
  buffer[count] = '\0';
  return static_cast<int>(count);
}

BOOL WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* file) {
  if (switches.readOnly) return TRUE;
  if (!ValidWrite(section, key, value)) {
    const Location location = Locate(file);
    return Fail(!location.path.empty() ? location.path : file ? file : "the profile file",
                std::strerror(EINVAL));
  }
  Write write{std::string(Trim(section)),
              key ? std::optional<std::string>(std::string(Trim(key))) : std::nullopt,
              value ? std::optional<std::string>(value) : std::nullopt};
  if (InBatch(file)) {
    if (batch.view) Apply(*batch.view, write);
    if (batch.writes.empty()) batch.writeDepth = batch.depth;
    batch.writes.push_back(std::move(write));
    return TRUE;
  }
  return Commit(file, {write});
}

namespace win {

std::string ProfilePath(const char* file) { return Locate(file).path; }

void BeginProfileBatch(const char* file) {
  if (batch.depth++ > 0) return;
  batch.file = file ? file : "";
  batch.writes.clear();
  batch.view.reset();
}

BOOL EndProfileBatch() {
  if (batch.depth == 0) return TRUE;
  --batch.depth;
  BOOL result = TRUE;
  // The writes go when the batch that began them ends, so that a save made inside a batch
  // of reads (a shut-down that comes while start-up reads) is not held back by it.
  if (!batch.writes.empty() && batch.depth < batch.writeDepth) {
    std::vector<Write> writes = std::move(batch.writes);
    batch.writes.clear();
    result = Commit(batch.file.c_str(), writes);
  }
  if (batch.depth == 0) batch.view.reset();
  return result;
}

void SetProfileReadOnly(bool readOnly) { switches.readOnly = readOnly; }

void SetProfileFaultBeforeRename(bool fault) { switches.faultBeforeRename = fault; }

ProfileFileCounts GetProfileFileCounts() { return counts; }

}  // namespace win
