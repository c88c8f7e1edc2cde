// platform/where.h - a place in the program's source, as the run-time error report names it.
// std::source_location would do, but clang 14 with the GNU library cannot build it.
#pragma once

namespace platform {

// Left out as a default argument, Where::current() is the file and line of the call that left it
// out, as std::source_location::current() would be.
struct Where {
    const char* fileName;  // as the compiler was given it: often a whole path
    unsigned line;

    static constexpr Where current(const char* file = __builtin_FILE(), unsigned lineNumber = __builtin_LINE())
    {
        return {file, lineNumber};
    }
};

}  // namespace platform
