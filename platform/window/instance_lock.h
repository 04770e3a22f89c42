// One running copy per user, desktop and window class: a file in the
// user's own folder that only one process can hold (an flock on POSIX, a
// file opened without sharing and deleted on close on Windows). The system
// lets go when the process dies, so a crashed copy leaves no stale lock; a
// clean exit also removes the file.
#pragma once
#include <string>

// <runtime folder>/qvlib-<desktop>-<name>.lock with '/', '\', '%' and
// bytes outside printable ASCII escaped as %XX. The runtime folder is
// $XDG_RUNTIME_DIR, else a private $TMPDIR/qvlib-<uid> (/tmp without
// TMPDIR) made on first use; on Windows the user's temporary folder (and
// ':' is escaped too).
// "" when no private folder is usable.
std::string InstanceLockPath(const char* desktop, const char* name);

// Holds the lock: its descriptor (a handle's value on Windows), -1 when
// another process holds it, -2 when the file cannot be made (the caller
// runs without a lock).
int InstanceLockAcquire(const std::string& path);
// Removes the file, then lets go of the lock.
void InstanceLockRelease(int fd, const std::string& path);
// Another process holds the lock at path.
bool InstanceLockHeld(const std::string& path);
