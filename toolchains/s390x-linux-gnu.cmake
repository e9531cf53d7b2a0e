# Builds for IBM Z, a big-endian machine (Debian's s390x) with Debian's cross compiler (package
# g++-s390x-linux-gnu), and runs what it builds, tests included, under qemu's user-mode
# emulation (package qemu-user-static). Every tool is named by its full path, so that nothing is
# looked up on the PATH. qemu's -L makes a dynamically linked program find its loader and
# libraries where Debian's cross packages put them.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)

set(CMAKE_CXX_COMPILER /usr/bin/s390x-linux-gnu-g++)
# Cached, so that scripts reading the build folder (tests/check-release.sh) find it too.
set(CMAKE_CROSSCOMPILING_EMULATOR "/usr/bin/qemu-s390x-static;-L;/usr/s390x-linux-gnu"
  CACHE STRING "Runs programs built for s390x on this machine")

# Libraries and headers for the target only; programs (the tools that run the tests) from the
# machine that builds.
set(CMAKE_FIND_ROOT_PATH /usr/s390x-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
