// Named mutexes of the Win32 stand-in, for the one kind of name the
// programs give them: the host path of a folder. Such a mutex is the folder
// itself. To hold it is to hold an exclusive flock on the folder, opened
// O_DIRECTORY while it is held, so that:
// - the kernel drops it with its holder, however that program ends;
// - nothing on disk can stand in its way: there is no lock file beside the
//   folder that could be left behind as a folder, a link or a file that
//   nobody can open, and the folder is there whenever anything is stored
//   in it;
// - every program that opens the folder, by whatever path, in whatever
//   container, meets the same lock; only those allowed to read the folder
//   can take it (a name in the abstract socket namespace, the other lock
//   that goes with its holder, is one machine-wide name that any local user
//   could take first and keep, and is not seen from another network
//   namespace sharing the folder).
//
// As on the original platform a mutex belongs to the thread that got it:
// that thread's waits on it nest, each needing its ReleaseMutex, while other
// threads and other programs wait. Within one process every handle of one
// name is the one mutex. Where the folder's file system has no locks the
// mutex holds among this program's threads only, as writes there always
// went unguarded. WAIT_ABANDONED is never returned: a holder that was ended
// leaves a mutex that nobody holds (callers take WAIT_ABANDONED as a hold
// all the same, as on the original platform).
#pragma once
#include <cstdint>  // Required for: uint64_t

#include "platform/win32/Types.h"

// A handle of the mutex named after the folder, which must exist; null for
// a name that is not the absolute path of a folder there is, and for an
// initial owner (wait for the mutex instead). No security attributes are
// used. The handle is closed by CloseHandle.
HANDLE CreateMutexA(void* securityAttributes, BOOL initialOwner, LPCSTR name);
// WAIT_OBJECT_0 once the calling thread holds the mutex (at once when it
// holds it already); WAIT_TIMEOUT when another thread or program still held
// it after the milliseconds (INFINITE: no limit); WAIT_FAILED for a handle
// that is no mutex of this stand-in, or a folder that can no longer be
// opened (errno then says why).
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// Gives up one hold of the calling thread; FALSE when it holds none.
BOOL ReleaseMutex(HANDLE handle);
// Frees the handle; the last one of a mutex that its thread still holds
// gives the hold up. FALSE for a handle that is no mutex of this stand-in.
BOOL CloseHandle(HANDLE handle);

// For the stand-ins' own caches: how many times a thread of this program
// has newly taken the lock of a folder (a first hold, not a nested one).
// What was read from a folder before a change of it may since have been
// replaced by another program.
uint64_t Win32FolderLockTakings();
