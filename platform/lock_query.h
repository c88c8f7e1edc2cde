// platform/lock_query.h - whether another program holds a lock on an open file, found by asking
// the host, never by taking a lock: a look that no writer waiting for the file could notice.
#pragma once
#include "platform/files.h"

namespace platform {

// True when another program holds a lock on the file that the job's locks (TryLockExclusive)
// would wait for: a record lock anywhere in it, or a flock.
bool LockedByAnother(File file);

}  // namespace platform
