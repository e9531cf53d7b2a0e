# Builds for another Debian architecture, named by DEBIAN_ARCH (arm64, armhf, s390x, ...; the
# list the project builds for is toolchains/architectures.txt), with Debian's cross compiler
# for it (package g++-<GNU triplet>), and runs what it builds, tests included, under qemu's
# user-mode emulation (package qemu-user-static, or qemu-user). Debian's own
# /usr/bin/dpkg-architecture (package dpkg-dev) turns the architecture's name into its GNU
# names. The compiler and the emulator are named by their full paths, so that whatever else is
# on the PATH cannot stand in for them. qemu's -L makes a dynamically linked program find its
# loader and libraries where Debian's cross packages put them.
if(NOT DEBIAN_ARCH)
  message(FATAL_ERROR "DEBIAN_ARCH is not set: name the Debian architecture to build for, as in "
    "DEBIAN_ARCH=arm64 cmake --workflow --preset cross (toolchains/architectures.txt lists them)")
endif()
# CMake reads this file again for each of its trial builds, which see only the variables
# named here.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DEBIAN_ARCH)

set(dpkgArchitecture /usr/bin/dpkg-architecture)
if(NOT EXISTS ${dpkgArchitecture})
  message(FATAL_ERROR "${dpkgArchitecture} is not installed (Debian package dpkg-dev)")
endif()
# The architecture as the target (-A), which dpkg-architecture names without comparing it with
# the machine's compiler, and so without a warning.
function(debian_arch_value name out)
  execute_process(COMMAND ${dpkgArchitecture} -A "${DEBIAN_ARCH}" -q "${name}"
    OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_VARIABLE error
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR value STREQUAL "")
    message(FATAL_ERROR "dpkg-architecture does not know the architecture '${DEBIAN_ARCH}': ${error}")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()
debian_arch_value(DEB_TARGET_GNU_TYPE triplet)
debian_arch_value(DEB_TARGET_GNU_CPU processor)

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${processor})
set(CMAKE_CXX_COMPILER /usr/bin/${triplet}-g++)

# qemu names some processors otherwise than GNU does: i386 for i686, ppc for powerpc. Debian 12
# ships the emulators as qemu-<cpu>-static (qemu-user-static); later releases also as
# qemu-<cpu> (qemu-user).
string(REGEX REPLACE "^i[3-6]86$" "i386" qemuName "${processor}")
string(REGEX REPLACE "^powerpc" "ppc" qemuName "${qemuName}")
set(emulator "")
foreach(candidate /usr/bin/qemu-${qemuName}-static /usr/bin/qemu-${qemuName})
  if(NOT emulator AND EXISTS ${candidate})
    set(emulator ${candidate})
  endif()
endforeach()
if(NOT emulator)
  # Said once, by the project (CMakeLists.txt): CMake reads this file more than once.
  set(WALKTHROUGHS_NO_EMULATOR
    "no qemu-${qemuName}-static or qemu-${qemuName} in /usr/bin (Debian package qemu-user-static)")
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR "${emulator};-L;/usr/${triplet}")
endif()

# Under Debian 12's qemu-i386 a dynamically linked 32-bit x86 program hangs in the child when
# it forks, and the test harness forks: there, every program is linked statically, the tests
# too.
if(DEBIAN_ARCH STREQUAL "i386")
  set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
endif()

# The machine's GoogleTest is built for the machine itself. For another architecture, Debian
# builds it too (libgtest-dev:<arch>, which installs beside the machine's, in that
# architecture's folder of /usr/lib, where Debian's archive has packages for it); where that is
# not installed, it is built from the sources that Debian's libgtest-dev ships.
debian_arch_value(DEB_TARGET_MULTIARCH multiarch)
if(EXISTS /usr/lib/${multiarch}/cmake/GTest/GTestConfig.cmake)
  set(GTest_DIR /usr/lib/${multiarch}/cmake/GTest CACHE PATH
    "GoogleTest as Debian builds it for ${DEBIAN_ARCH}")
else()
  set(GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH
    "Build GoogleTest from these sources rather than use the installed one")
endif()

# Libraries and headers for the target only; programs (the tools that run the tests) from
# the machine that builds.
set(CMAKE_FIND_ROOT_PATH /usr/${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
