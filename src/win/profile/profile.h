// The Windows profile services: sections of key=value lines in a text file, read and written
// one key at a time. A write replaces the file whole through a rename, so a reader sees either
// the old file or the new one, never a part of either.
#pragma once

#include <string>

#include "win/types.h"

// The key's number, or def when the file, section or key is missing or the value is empty.
// The value reads as Windows 3.1 reads it: an optional + or - and the decimal digits that
// follow ("12abc" is 12, "0x10" is 0, "abc" is 0); the number keeps its low 16 bits as a
// signed value, returned sign-extended ("70000" is 4464, "65535" is (UINT)-1).
UINT GetPrivateProfileInt(const char* section, const char* key, int def, const char* file);

// Copies the key's value, or def when the key or file is missing, cut to size - 1 characters
// and ended with a NUL; returns the number of characters copied. Writes nothing when size <= 0.
// Blanks around the value and one pair of enclosing quotes are dropped; a NUL in the file ends
// the value. A null section or key gives the default (no name lists are made).
// Only a regular file is read: anything else in its place (a folder, a named pipe, a device)
// is never opened for reading, reads as missing, and is named once on standard error.
int GetPrivateProfileString(const char* section, const char* key, const char* def, char* buffer,
                            int size, const char* file);

// Sets the key's value, making the file, section and key as needed. Only the key's own line
// changes; every other byte of the file stays as it was. A null value removes the key, a null
// key removes the section. On failure the file is unchanged, one line on standard error says
// why, and the result is FALSE.
// The file is changed under a lock on ".NAME.lock" beside it, so writers in other processes
// wait for each other and none loses another's keys. A symbolic link is written through: the
// file it leads to is replaced, and the link stays. Nothing but a regular file is written over.
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* file);

namespace win {

// Where a profile file lives. A name with a '/' is used as given; a bare name lies in the
// settings folder, $XDG_CONFIG_HOME/fennimaw (an absolute XDG_CONFIG_HOME only), else
// $HOME/.config/fennimaw. Empty when the bare name is not a plain file name (".", "..",
// a '\\') or no folder can be named; such a file reads as missing and is never written.
std::string ProfilePath(const char* file);

// Between these two, the profile calls on `file` act on one copy of it: the file is read once,
// at the first read, and every read sees that copy with the batch's writes laid over it; the
// writes reach the file together, in one replace under the lock, laid over the file as it is
// then, when the batch in which the first of them was made ends (so a save that comes inside
// a batch of reads is not held back by it). A write in a batch reports success at once; that
// end says whether the file took them (one line on standard error when it did not). Batches
// nest; calls on another file pass straight through.
void BeginProfileBatch(const char* file);
BOOL EndProfileBatch();

// Whether the last write that went to the file (one outside a batch, or a batch's end)
// failed; the save at the process's end makes its exit status from it.
bool LastProfileWriteFailed();

// While set, WritePrivateProfileString writes nothing and reports success: a snapshot run
// reads the settings and leaves them alone.
void SetProfileReadOnly(bool readOnly);

// For tests only: while set, every write stops just before its rename, as if it had been
// interrupted there, and fails as a real write would.
void SetProfileFaultBeforeRename(bool fault);

// For tests only: how many times a profile file has been read and replaced so far.
struct ProfileFileCounts {
  int reads = 0;
  int replaces = 0;
};
ProfileFileCounts GetProfileFileCounts();

}  // namespace win
