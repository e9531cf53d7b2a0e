# Builds for another Debian architecture, named by DEBIAN_ARCH (arm64, armhf, s390x, ...), with
# Debian's cross compiler for it (package g++-<GNU triplet>), and runs what it builds, tests
# included, under qemu's user-mode emulation (package qemu-user-static). Debian's own
# dpkg-architecture turns the architecture's name into its GNU names. Every tool is named by
# its full path, so that nothing is looked up on the PATH. qemu's -L makes a dynamically linked
# program find its loader and libraries where Debian's cross packages put them.
if(NOT DEBIAN_ARCH)
  message(FATAL_ERROR "DEBIAN_ARCH is not set: name the Debian architecture to build for")
endif()
# CMake reads this file again for each of its trial builds, which see only the variables
# named here.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DEBIAN_ARCH)

function(debian_arch_value name out)
  execute_process(COMMAND dpkg-architecture -a "${DEBIAN_ARCH}" -q "${name}"
    OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR value STREQUAL "")
    message(FATAL_ERROR "dpkg-architecture does not know the architecture '${DEBIAN_ARCH}'")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()
debian_arch_value(DEB_HOST_GNU_TYPE triplet)
debian_arch_value(DEB_HOST_GNU_CPU processor)
# qemu names two processors otherwise than GNU does.
string(REGEX REPLACE "^i[3-6]86$" "i386" qemuName "${processor}")
string(REPLACE "powerpc64le" "ppc64le" qemuName "${qemuName}")

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${processor})
set(CMAKE_CXX_COMPILER /usr/bin/${triplet}-g++)
# Cached, so that scripts reading the build folder (packaging/check-release.sh) find it too.
set(CMAKE_CROSSCOMPILING_EMULATOR "/usr/bin/qemu-${qemuName}-static;-L;/usr/${triplet}"
  CACHE STRING "Runs programs built for ${DEBIAN_ARCH} on this machine")
# The machine's GoogleTest is built for the machine itself; for another processor it is
# built from the sources that Debian's libgtest-dev ships.
set(GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH
  "Build GoogleTest from these sources rather than use the installed one")

# Libraries and headers for the target only; programs (the tools that run the tests) from
# the machine that builds.
set(CMAKE_FIND_ROOT_PATH /usr/${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
