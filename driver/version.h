// driver/version.h - the program's version, as the build sets it once (the project's VERSION in
// CMakeLists.txt): shown in the banner and by --version.
#pragma once
#include <string_view>

#ifndef TANSIVEX_VERSION
#error "TANSIVEX_VERSION is set by the build: configure with CMake"
#endif

namespace driver {

constexpr std::string_view Version = TANSIVEX_VERSION;

}  // namespace driver
