// platform/erasing.h - the clearing up that the run-time error report does before the run ends:
// a file the run made that is worth nothing once the run fails. Used only inside platform/.
#pragma once

namespace platform {

// Removes the file that EraseIfRunFails named, if its name still finds that very file.
void EraseFilesOfAFailedRun();

}  // namespace platform
