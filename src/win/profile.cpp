// The profile services over plain files. The file's bytes are the only state: every call reads
// the whole file, and a write splices one range of the old bytes, so each line the write does
// not own stays as it was, byte for byte, and the new file replaces the old one by a rename.
//
// How a file reads (Windows' rules where it has them, ours where it has none):
// - Lines end with LF or CRLF; a last line may have no ending. A UTF-8 BOM before the first
//   line belongs to no line. Any other bytes are data: NULs and invalid UTF-8 never stop a read.
// - A line whose first non-blank is '[' starts a section, named by what follows up to ']' (or
//   the end of the line); a line whose first non-blank is ';' is a comment; any other line with
//   an '=' is a key; lines without one, and keys before the first section, belong to no key.
// - Names compare without regard to ASCII case; blanks around names and values do not count.
// - The first section of a name is the section: later ones of the same name are never read or
//   written. Within it, the first key of a name is the key.

#include "win/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace {

// The layer's two switches: the snapshot run's read-only mode and the tests' fault.
struct {
  bool readOnly = false;
  bool faultBeforeRename = false;
} switches;

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr mode_t kNewFileMode = 0600;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view Trim(std::string_view s) {
  s = TrimLeft(s);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

enum class LineKind { Other, Section, Key };

struct Line {
  std::size_t begin = 0;       // first byte of the line
  std::size_t contentEnd = 0;  // where its line ending starts
  std::size_t end = 0;         // one past its line ending
  LineKind kind = LineKind::Other;
  std::string_view name;   // section or key name, without blanks
  std::string_view value;  // a key's value, without blanks

  bool HasEnding() const { return end != contentEnd; }
};

void Classify(Line& line, std::string_view content) {
  const std::string_view s = TrimLeft(content);
  if (s.empty() || s.front() == ';') return;
  if (s.front() == '[') {
    const std::string_view rest = s.substr(1);
    line.kind = LineKind::Section;
    line.name = Trim(rest.substr(0, rest.find(']')));
    return;
  }
  const std::size_t equals = s.find('=');
  if (equals == std::string_view::npos) return;
  const std::string_view name = Trim(s.substr(0, equals));
  if (name.empty()) return;
  line.kind = LineKind::Key;
  line.name = name;
  line.value = Trim(s.substr(equals + 1));
}

// A file's bytes cut into lines. The lines look into the bytes, so a Profile stays in place.
class Profile {
 public:
  explicit Profile(std::string bytes) : bytes_(std::move(bytes)) {
    const std::string_view all = bytes_;
    std::size_t at = all.starts_with(kUtf8Bom) ? kUtf8Bom.size() : 0;
    while (at < all.size()) {
      Line line;
      line.begin = at;
      const std::size_t newline = all.find('\n', at);
      line.end = newline == std::string_view::npos ? all.size() : newline + 1;
      line.contentEnd = newline == std::string_view::npos ? all.size() : newline;
      // Only CRLF ends a line: a CR without its LF is data, or a write would take a last
      // line "k=v\r" for ended and run its own line into it.
      if (newline != std::string_view::npos && line.contentEnd > at &&
          all[line.contentEnd - 1] == '\r') {
        --line.contentEnd;
      }
      Classify(line, all.substr(at, line.contentEnd - at));
      lines_.push_back(line);
      at = line.end;
    }
  }
  Profile(const Profile&) = delete;
  Profile& operator=(const Profile&) = delete;

  const std::string& Bytes() const { return bytes_; }
  const std::vector<Line>& Lines() const { return lines_; }
  std::string_view Content(const Line& line) const {
    return std::string_view(bytes_).substr(line.begin, line.contentEnd - line.begin);
  }
  std::size_t OffsetOf(std::string_view part) const {
    return static_cast<std::size_t>(part.data() - bytes_.data());
  }

  // The line ending new lines get: the file's own, LF when it has none yet.
  std::string_view LineEnding() const {
    for (const Line& line : lines_) {
      if (line.HasEnding()) return line.end - line.contentEnd == 2 ? "\r\n" : "\n";
    }
    return "\n";
  }

 private:
  std::string bytes_;
  std::vector<Line> lines_;
};

// Where a section and a key of it are, as line indices.
struct Place {
  std::optional<std::size_t> section;  // the header of the first section of the name
  std::optional<std::size_t> key;      // the first key of the name in that section
  std::size_t lastKey = 0;             // its last key line, or its header when it has none
  std::size_t sectionEnd = 0;          // the line after the section
};

Place Find(const Profile& profile, std::string_view section, std::string_view key) {
  Place place;
  const std::vector<Line>& lines = profile.Lines();
  place.sectionEnd = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    if (line.kind == LineKind::Section) {
      if (place.section) {
        place.sectionEnd = i;
        break;
      }
      if (SameName(line.name, section)) place.section = place.lastKey = i;
    } else if (line.kind == LineKind::Key && place.section) {
      place.lastKey = i;
      if (!place.key && SameName(line.name, key)) place.key = i;
    }
  }
  return place;
}

std::string_view WithoutQuotes(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return value;
}

// Closes a descriptor when it goes out of scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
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

struct FileContents {
  int error = 0;  // errno of a failed read; a missing file is no error
  bool exists = false;
  mode_t mode = kNewFileMode;
  std::string bytes;
};

FileContents ReadFile(const std::string& path) {
  FileContents contents;
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) {
    if (errno != ENOENT) contents.error = errno;
    return contents;
  }
  struct stat status {};
  if (::fstat(fd.Get(), &status) != 0) {
    contents.error = errno;
    return contents;
  }
  if (S_ISDIR(status.st_mode)) {
    contents.error = EISDIR;
    return contents;
  }
  contents.exists = true;
  contents.mode = status.st_mode & 07777;
  if (status.st_size > 0) contents.bytes.reserve(static_cast<std::size_t>(status.st_size));
  char chunk[65536];
  for (;;) {
    const ssize_t got = ::read(fd.Get(), chunk, sizeof chunk);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      contents.error = errno;
      return contents;
    }
    contents.bytes.append(chunk, static_cast<std::size_t>(got));
  }
  return contents;
}

// The value as the caller sees it, or nothing when the file, section or key is missing.
std::optional<std::string> ReadValue(const char* section, const char* key, const char* file) {
  if (!section || !key) return std::nullopt;
  const std::string path = win::ProfilePath(file);
  if (path.empty()) return std::nullopt;
  FileContents contents = ReadFile(path);
  if (contents.error != 0 || !contents.exists) return std::nullopt;
  const Profile profile(std::move(contents.bytes));
  const Place place = Find(profile, Trim(section), Trim(key));
  if (!place.key) return std::nullopt;
  std::string_view value = WithoutQuotes(profile.Lines()[*place.key].value);
  value = value.substr(0, value.find('\0'));
  return std::string(value);
}

// Windows 3.1 reads a profile number as an optional sign and the decimal digits after it,
// keeping 16 bits; the 16-bit value is returned sign-extended, as a caller casting to int
// expects. The sum wraps in 16 bits, which keeps exactly the low bits of any length of digits.
UINT LeadingNumber(std::string_view text) {
  text = TrimLeft(text);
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

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != s.npos; }

// Whether the write can be stored so that it reads back as written.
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

std::string Splice(const std::string& bytes, std::size_t begin, std::size_t end,
                   std::string_view insert) {
  std::string result;
  result.reserve(bytes.size() - (end - begin) + insert.size());
  result.append(bytes, 0, begin);
  result.append(insert);
  result.append(bytes, end);
  return result;
}

// The new bytes of the file, or nothing when the write changes nothing.
std::optional<std::string> Edit(const Profile& profile, std::string_view section, const char* key,
                                const char* value) {
  const std::string& bytes = profile.Bytes();
  const std::vector<Line>& lines = profile.Lines();
  const std::string_view eol = profile.LineEnding();
  auto startOf = [&](std::size_t index) {
    return index < lines.size() ? lines[index].begin : bytes.size();
  };

  if (!key) {
    const Place place = Find(profile, section, {});
    if (!place.section) return std::nullopt;
    return Splice(bytes, lines[*place.section].begin, startOf(place.sectionEnd), "");
  }

  const std::string_view k = Trim(key);
  const Place place = Find(profile, section, k);
  if (!value) {
    if (!place.key) return std::nullopt;
    const Line& line = lines[*place.key];
    return Splice(bytes, line.begin, line.end, "");
  }

  const std::string_view v = value;
  if (place.key) {
    const Line& line = lines[*place.key];
    if (line.value == Trim(v)) return std::nullopt;
    // The file's spelling of the key and its indent stay; the rest of the line is ours.
    std::string text(line.name);
    text += '=';
    text += v;
    return Splice(bytes, profile.OffsetOf(line.name), line.contentEnd, text);
  }

  std::string text;
  if (place.section) {
    const Line& after = lines[place.lastKey];
    if (!after.HasEnding()) text += eol;
    text.append(k).append("=").append(v).append(eol);
    return Splice(bytes, after.end, after.end, text);
  }

  if (!lines.empty()) {
    const Line& last = lines.back();
    if (!last.HasEnding()) text += eol;
    if (!Trim(profile.Content(last)).empty()) text += eol;  // a blank line between sections
  }
  text.append("[").append(section).append("]").append(eol);
  text.append(k).append("=").append(v).append(eol);
  return Splice(bytes, bytes.size(), bytes.size(), text);
}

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

// A temporary file that is removed again unless it has been renamed into place. Its name is
// fixed, so one left by a process killed mid-write is simply taken over by the next write
// instead of piling up; only one instance of the program writes its settings.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string path)
      : path_(std::move(path)),
        fd_(::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600)),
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
  while (!text.empty()) {
    const ssize_t put = ::write(fd, text.data(), text.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    text.remove_prefix(static_cast<std::size_t>(put));
  }
  return 0;
}

// Replaces the file at path with text: a temporary file beside it, flushed to the disk, then
// renamed over it. Returns 0 or the errno of the step that failed; the old file is then as it
// was and the temporary is gone.
int ReplaceFile(const std::string& path, std::string_view text, mode_t mode) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  TemporaryFile temporary((slash == std::string::npos ? "" : folder) + "." + name + ".tmp");
  if (temporary.Error() != 0) return temporary.Error();
  if (::fchmod(temporary.Fd(), mode) != 0) return errno;
  if (const int error = WriteAll(temporary.Fd(), text)) return error;
  if (::fsync(temporary.Fd()) != 0) return errno;
  if (temporary.Close() != 0) return errno;
  if (switches.faultBeforeRename) return EIO;
  if (::rename(temporary.Path().c_str(), path.c_str()) != 0) return errno;
  temporary.Keep();
  // The rename itself reaches the disk with the folder; a failure here loses nothing.
  FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Get() >= 0) ::fsync(dir.Get());
  return 0;
}

BOOL Fail(const std::string& shown, int error) {
  std::fprintf(stderr, "%s: cannot write %s: %s\n", program_invocation_short_name, shown.c_str(),
               std::strerror(error));
  return FALSE;
}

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
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  }
  const std::size_t count = std::min(text.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, text.data(), count);
  buffer[count] = '\0';
  return static_cast<int>(count);
}

BOOL WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* file) {
  if (switches.readOnly) return TRUE;
  const std::string path = win::ProfilePath(file);
  const std::string shown = !path.empty() ? path : file ? file : "(no file name)";
  if (path.empty() || !ValidWrite(section, key, value)) return Fail(shown, EINVAL);

  FileContents old = ReadFile(path);
  if (old.error != 0) return Fail(shown, old.error);
  // A file its owner made read-only stays as it is, as on Windows.
  if (old.exists && ::access(path.c_str(), W_OK) != 0) return Fail(shown, errno);
  const Profile profile(std::move(old.bytes));
  const std::optional<std::string> bytes = Edit(profile, Trim(section), key, value);
  if (!bytes) return TRUE;

  if (IsBare(file)) {
    if (const int error = MakeFolder(path.substr(0, path.rfind('/')))) return Fail(shown, error);
  }
  if (const int error = ReplaceFile(path, *bytes, old.mode)) return Fail(shown, error);
  return TRUE;
}

namespace win {

std::string ProfilePath(const char* file) {
  if (!file) return {};
  if (!IsBare(file)) return file;
  if (!IsPlainName(file)) return {};
  std::optional<std::string> base = AbsoluteFolder("XDG_CONFIG_HOME");
  if (!base) {
    base = AbsoluteFolder("HOME");
    if (!base) return {};
    *base += "/.config";
  }
  return *base + "/fennimaw/" + file;
}

void SetProfileReadOnly(bool readOnly) { switches.readOnly = readOnly; }

void SetProfileFaultBeforeRename(bool fault) { switches.faultBeforeRename = fault; }

}  // namespace win
