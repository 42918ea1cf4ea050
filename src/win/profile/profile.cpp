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

#include "win/profile/profile.h"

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

#include "win/messages/queue_internal.h"
#include "win/profile/profile_files.h"
#include "win/profile/profile_text.h"

namespace {

using namespace win::profile;

// The layer's switches: the snapshot run's read-only mode and the tests' fault.
struct {
  bool readOnly = false;
  bool faultBeforeRename = false;
} switches;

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

// What has been said on standard error, so that one cause is said once: a file that cannot
// be read, however often it is asked for, and a write that fails for the reason its read did.
// Never destroyed: a save at the process's end may come after static destruction began.
std::set<std::string>& Said() {
  static auto* said = new std::set<std::string>;
  return *said;
}

std::string Cause(const std::string& path, const std::string& why) { return path + '\n' + why; }

// Whether the last write, or batch of writes, reached the file: the exit status tells it.
bool lastWriteFailed = false;

void ReportUnreadable(const std::string& path, const std::string& why) {
  if (!Said().insert(Cause(path, why)).second) return;
  std::fprintf(stderr, "%s: cannot read %s: %s; the defaults are used and it is left as it is\n",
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

BOOL Fail(const std::string& shown, const std::string& why) {
  lastWriteFailed = true;
  if (Said().contains(Cause(shown, why))) return FALSE;  // its read said it already
  std::fprintf(stderr, "%s: cannot write %s: %s\n", program_invocation_short_name, shown.c_str(),
               why.c_str());
  return FALSE;
}

BOOL Fail(const std::string& shown, int error) { return Fail(shown, std::strerror(error)); }

// Lays the writes over the file as it is now, under its lock, and replaces it when they
// changed it: one read and at most one write, whatever the number of writes.
BOOL Commit(const char* file, const std::vector<Write>& writes) {
  lastWriteFailed = false;
  // What the program asked the desktop before the write is on the screen first: a shut-down
  // that waits for the lock or a slow disk leaves no pattern standing meanwhile.
  win::FinishDesktop();
  const Location location = Locate(file);
  if (location.path.empty()) return Fail(file && *file ? file : "the profile file", location.why);
  const std::string& path = location.path;
  if (IsBare(file)) {
    if (const int error = MakeFolder(FolderOf(path))) return Fail(path, error);
  }
  const std::string why = ChangeFile(
      path,
      [&writes](std::string bytes) -> std::optional<std::string> {
        Document document(std::move(bytes));
        bool changed = false;
        for (const Write& write : writes) changed = Apply(document, write) || changed;
        if (!changed) return std::nullopt;
        return document.Bytes();
      },
      switches.faultBeforeRename);
  return why.empty() ? TRUE : Fail(path, why);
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

bool LastProfileWriteFailed() { return lastWriteFailed; }

void SetProfileReadOnly(bool readOnly) { switches.readOnly = readOnly; }

void SetProfileFaultBeforeRename(bool fault) { switches.faultBeforeRename = fault; }

}  // namespace win
