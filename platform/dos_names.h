// platform/dos_names.h - DOS names on the host: '\' and '/' both separate, a leading one starts at
// the root, and every component is found whatever the case of its letters, an exact match first.
// Used only inside platform/.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace platform {

struct ResolvedName {
    std::string path;       // the host path to open
    std::string directory;  // the directory that holds it
    std::uint8_t error;     // NoError, FileNotFound or PathNotFound
};

// A DOS name on the host: '\' and '/' both separate, a leading one starts at the root, and
// every component is looked up regardless of case. A final component that matches nothing is
// the name of a new file when creation allows it, otherwise the file is not found. An empty name
// is a file that is not found.
ResolvedName Resolve(std::string_view name, Creation creation);

}  // namespace platform
