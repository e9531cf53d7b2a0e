# Builds for 32-bit x86 (Debian's i386) with Debian's cross compiler (package g++-i686-linux-
# gnu), and runs what it builds, tests included, under qemu's user-mode emulation (package qemu-
# user-static). Every tool is named by its full path, so that nothing is looked up on the PATH.
# qemu's -L makes a dynamically linked program find its loader and libraries where Debian's
# cross packages put them.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_CXX_COMPILER /usr/bin/i686-linux-gnu-g++)
# Cached, so that scripts reading the build folder (tests/check-release.sh) find it too.
set(CMAKE_CROSSCOMPILING_EMULATOR "/usr/bin/qemu-i386-static;-L;/usr/i686-linux-gnu"
  CACHE STRING "Runs programs built for i686 on this machine")

# Libraries and headers for the target only; programs (the tools that run the tests) from the
# machine that builds.
set(CMAKE_FIND_ROOT_PATH /usr/i686-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
