// platform/descriptors.h - what the other rooms of platform/ need from the table of open files:
// the host descriptor behind a file, and the clearing up that the run-time error report does.
#pragma once
#include "platform/files.h"
#include "platform/where.h"

namespace platform {

int HostDescriptor(File file, Where where = Where::current());
// Removes the file that EraseIfRunFails named, if it is still there under its name.
void EraseFilesOfAFailedRun();

}  // namespace platform
