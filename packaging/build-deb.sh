#!/usr/bin/env bash
# packaging/build-deb.sh - builds the Debian package: a Release build in its own directory with the
# compiler and linker flags Debian's own packages are built with (dpkg-buildflags, every hardening
# feature on: PIE, RELRO, BIND_NOW, the stack protector, fortified functions), then cpack -G DEB.
# Usage: packaging/build-deb.sh [build directory]   (default: build-deb; prints the .deb's path)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-deb}
mkdir -p "$build"
build=$(cd "$build" && pwd)

export DEB_BUILD_MAINT_OPTIONS=${DEB_BUILD_MAINT_OPTIONS:-hardening=+all}
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cxxflags=$(dpkg-buildflags --get CXXFLAGS)
ldflags=$(dpkg-buildflags --get LDFLAGS)

# Strip as Debian's packaging tools do, leaving out the compiler's notes as well.
cat > "$build/strip" <<'STRIP'
#!/bin/sh
exec strip --remove-section=.comment --remove-section=.note "$@"
STRIP
chmod +x "$build/strip"

# The tests are not part of the package, which installs under /usr whatever the build's prefix.
# The optimisation is the one of Debian's flags (-O2), not CMake's Release default (-O3).
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTANSIVEX_TESTS=OFF \
    -DCMAKE_CXX_FLAGS="$cppflags $cxxflags" -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG \
    -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_STRIP="$build/strip" > /dev/null
cmake --build "$build" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" > /dev/null
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB > /dev/null)
ls "$build"/*.deb
