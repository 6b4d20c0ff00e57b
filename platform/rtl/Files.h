#pragma once
// Files the library reads and writes whole: connections and drivers files,
// the per-user registry store, data packets and the reports saved as data
// packets.
//
// Symbolic links: a write follows a link only when the link belongs to the
// user the process runs as (its effective user id), and refuses any other. A
// link in a shared folder could otherwise be planted by another user, making
// a privileged program write passwords into a file of the attacker's choice
// that keeps its owner and mode. The rule is the one the kernel applies to
// links in world-writable sticky folders, applied everywhere; it covers the
// last part of the name (and each link a chain of links passes through), not
// the folders above it.
#include <string>

#include "rtl/Exceptions.h"

namespace Zavolant::Rtl {

ZAVOLANT_EXCEPTION(EIniFileException, EInOutError);

// NewFileMode for a file that should get the process's usual creation mode:
// 0666 less the umask.
inline constexpr unsigned UmaskFileMode = ~0u;

// The name a write to FileName lands on: FileName itself, or, when it is a
// symbolic link, the file the link (and any link that one points to) names.
// EIniFileException naming FileName when a link on the way belongs to another
// user, or when the chain of links does not end.
std::string WriteTarget(const std::string& FileName);

// Writes Content to FileName atomically (temporary file in the same folder,
// flushed, then renamed), through links as WriteTarget allows. A new file
// gets NewFileMode; an existing file keeps its mode and owner. Raises
// EIniFileException naming the file; on failure the old file is untouched
// and no temporary file is left behind.
// The temporary file is named ".<name>.tmp.<pid>.XXXXXX" and locked while it
// is written; a writer that was killed leaves it behind (a full copy of the
// file, passwords and all), so each write first removes the leftovers of the
// same file whose writer is gone (process not alive and lock free).
void WriteFileAtomically(const std::string& FileName, const std::string& Content, unsigned NewFileMode);

// Reads a regular file whole. Returns false when it does not exist; raises
// EIniFileException naming it for a folder, device or pipe (which could block
// or never end) or when it cannot be read.
bool ReadFileBytes(const std::string& FileName, std::string& Bytes);

// The text of a file's bytes: UTF-8, a leading byte-order mark skipped, bytes
// that do not form valid UTF-8 taken as Latin-1 characters. EIniFileException
// naming FileName when the bytes hold a NUL (no text file does).
std::string TextOfFileBytes(std::string Bytes, const std::string& FileName);

// ReadFileBytes and TextOfFileBytes in one.
bool ReadTextFile(const std::string& FileName, std::string& Text);

// Serialises the changes of one file among processes (and among objects of
// one process): an exclusive advisory lock on the file itself, held from
// before the file is read until after it was replaced. Every write replaces
// the file by a rename, so a waiter that gets the lock of a file that was
// replaced meanwhile takes the lock of the new file instead. A missing file
// is created empty to have something to lock (an empty file reads as a
// missing one), and removed again unless Written is called.
// Links are followed as WriteTarget allows. EIniFileException naming the file
// when it cannot be opened or locked, or is a folder or other non-file.
class TFileChangeLock {
public:
    TFileChangeLock(const std::string& FileName, unsigned NewFileMode);
    ~TFileChangeLock();
    TFileChangeLock(const TFileChangeLock&) = delete;
    TFileChangeLock& operator=(const TFileChangeLock&) = delete;

    // The file's bytes as they are now (empty when it was missing).
    std::string ReadBytes() const;
    // The file was replaced by its new content: an empty file made for the
    // lock is not removed.
    void Written() { FCreated = false; }

private:
    std::string FFileName;
    std::string FTarget;
    int FFd = -1;
    bool FCreated = false;
};

}  // namespace Zavolant::Rtl
