# How the project makes its programs. Every program is declared once, in its own folder, with
# walkthroughs_add_program(); the run target, the tests, the benchmark, the packages and the
# scripts read what the declarations make: the global properties WALKTHROUGHS_PROGRAMS, the
# programs, and WALKTHROUGHS_VERSIONS, the walkthrough's other versions of them, which only the
# tests run; WALKTHROUGHS_EXAMPLES, the sources of both, which docs/ installs beside the
# walkthrough; and, in the build folder, the tables that walkthroughs_write_tables() writes.

set(WALKTHROUGHS_CXX_OPTIONS "" CACHE STRING
  "Compile options for the project's own code only, not for GoogleTest built from its sources (the developer presets set strict warnings here)")
option(WALKTHROUGHS_STATIC
  "Link the programs fully statically, so they run on any Linux of their processor" OFF)
option(WALKTHROUGHS_HARDENED
  "Compile and link the programs with the release's hardening (HACKING.md lists it)" OFF)

# The hardening that the release ships, written once: HACKING.md says what each part does and
# packaging/check-release.sh checks the binaries for it. _FORTIFY_SOURCE works through the
# optimiser, and glibc warns without it, so it applies to optimised builds alone.
set(hardeningCompileOptions
  -fstack-protector-strong -fstack-clash-protection
  $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>
  # Debian's default warnings for what hardening and reproducibility cannot mend: a format
  # string that is not a literal, and a build's date or time compiled in.
  -Wformat -Werror=format-security -Wdate-time
  # Each object records the options it was compiled with (no paths), so that the release
  # check reads the stack protector from the objects themselves.
  $<$<CXX_COMPILER_ID:GNU>:-frecord-gcc-switches>
  # With --gc-sections below: what no program calls is left out of the binary.
  -ffunction-sections -fdata-sections)
set(hardeningLinkOptions -Wl,-z,relro,-z,now -Wl,-z,noexecstack -Wl,--gc-sections)
# The processor's own control-flow protection, by the processor the programs are built for;
# GCC has none for the others.
set(cpuHardening
  x86_64 -fcf-protection
  i686 -fcf-protection
  aarch64 -mbranch-protection=standard)
list(FIND cpuHardening "${CMAKE_SYSTEM_PROCESSOR}" index)
if(index GREATER_EQUAL 0)
  math(EXPR index "${index} + 1")
  list(GET cpuHardening ${index} flag)
  list(APPEND hardeningCompileOptions ${flag})
endif()

# How a static build links, whichever costs the fewest instructions a run with the toolchain at
# hand (bench/README.md has the figures). From GCC 13 on, libgcc's start-up files for a plain
# static program register its unwind tables, sorting every entry before main; those of a static
# PIE find them through the program's own header when an exception needs them, and cost instead
# the program's relocation of itself, less than a third of that registration. With an older
# GCC, that relocation is the dearer part. Not every C library can make a static PIE (Debian's
# for armel and mipsel has no start file for one): there it stays a plain static program.
set(staticLink -static)
if(WALKTHROUGHS_STATIC AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND
   CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 13)
  include(CheckLinkerFlag)
  set(CMAKE_REQUIRED_FLAGS -fPIE)
  check_linker_flag(CXX -static-pie WALKTHROUGHS_LINKS_STATIC_PIE)
  unset(CMAKE_REQUIRED_FLAGS)
  if(WALKTHROUGHS_LINKS_STATIC_PIE)
    set(staticLink -static-pie)
  endif()
endif()

# Compiles <target> as all of the project's own code is compiled: exactly the standard C++ of
# WALKTHROUGHS_CXX_STANDARD, without the compiler's extensions, whatever its default (a
# compile feature would take a later default as meeting it), the build's options for the
# project's code, and the release's hardening where the build asks for it.
function(walkthroughs_compile target)
  set_target_properties(${target} PROPERTIES CXX_STANDARD ${WALKTHROUGHS_CXX_STANDARD}
    CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF)
  if(staticLink STREQUAL "-static-pie")
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  endif()
  target_compile_options(${target} PRIVATE ${WALKTHROUGHS_CXX_OPTIONS})
  if(WALKTHROUGHS_HARDENED)
    target_compile_options(${target} PRIVATE ${hardeningCompileOptions})
  endif()
endfunction()

# An executable built as the programs are: compiled as above, linked fully statically in a
# static build, and hardened where the build asks for it.
function(walkthroughs_executable name)
  add_executable(${name} ${ARGN})
  walkthroughs_compile(${name})
  if(WALKTHROUGHS_STATIC)
    target_link_options(${name} PRIVATE ${staticLink})
  endif()
  if(WALKTHROUGHS_HARDENED)
    target_link_options(${name} PRIVATE ${hardeningLinkOptions})
  endif()
endfunction()

# Installs a document into <destination>: as it is in a plain install, which a distribution
# compresses itself; compressed as Debian's tools compress documents (-n: no name or time stamp
# inside) in the static release, which is packed here. <file> is absolute, or relative to the
# current source folder.
function(walkthroughs_install_document file destination)
  get_filename_component(name "${file}" NAME)
  get_filename_component(path "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT WALKTHROUGHS_STATIC)
    install(FILES "${path}" DESTINATION "${destination}")
    return()
  endif()
  set(compressed "${CMAKE_CURRENT_BINARY_DIR}/${name}.gz")
  add_custom_command(OUTPUT "${compressed}"
    COMMAND gzip -9nc "${path}" > "${compressed}"
    DEPENDS "${path}")
  file(RELATIVE_PATH relative "${PROJECT_BINARY_DIR}" "${compressed}")
  string(MAKE_C_IDENTIFIER "compress ${relative}" target)
  add_custom_target(${target} ALL DEPENDS "${compressed}")
  install(FILES "${compressed}" DESTINATION "${destination}")
endfunction()

# walkthroughs_add_program(<name> SOURCES <file>... ALLOCATIONS <n> [ANSWER_ALLOCATIONS <n>]
#                          [UNIT_TEST <file> [UNIT_TEST_INCLUDES_SOURCE]] [TRACKS <class>]
#                          [VERSION_OF <program>])
#
# The program <name> from its sources, installed with its manual page, <name>.1 beside them,
# and held to its text, <name>.txt beside them too. Its sources are compiled once, into the
# object library <name>Objects, which the program and its test builds link.
# ALLOCATIONS is the number of C++ allocations (operator new) that one clean run makes, which
# the tests and the benchmark hold it to. ANSWER_ALLOCATIONS is the number a clean run makes
# with the answer of one of the walkthrough's exercises in place (exercises/), which changes it
# on purpose: the end-to-end tests take either, and say which they saw. UNIT_TEST names a
# GoogleTest source, built into <name>UnitTest with the program's sources, their main renamed,
# so that it can call the program's functions; with UNIT_TEST_INCLUDES_SOURCE the test
# includes the program's source itself, to call its functions as that source declares them
# (the printer, whatever its parameter's form), and no second copy of it is linked.
# TRACKS names the class whose objects the walkthrough's table of state follows in a run of the
# program (where each is alive, on the stack or the heap); its header, <class>.h, is among the
# sources. With the tests, <name>Facts prints the class's size, as the program is built, for
# the documents' figures (tools/documents).
# VERSION_OF makes <name> another version of <program>, written for the walkthrough as one
# would write it in one's own code: it must print exactly <program>'s text, and it is built
# only with the tests, which hold it to that; it is neither installed nor run by `run`.
function(walkthroughs_add_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "UNIT_TEST_INCLUDES_SOURCE"
    "ALLOCATIONS;ANSWER_ALLOCATIONS;UNIT_TEST;TRACKS;VERSION_OF" "SOURCES")
  if(NOT DEFINED arg_ANSWER_ALLOCATIONS)
    set(arg_ANSWER_ALLOCATIONS ${arg_ALLOCATIONS})
  endif()
  if(NOT arg_SOURCES OR arg_ALLOCATIONS STREQUAL "")
    message(FATAL_ERROR "walkthroughs_add_program(${name}) needs SOURCES and ALLOCATIONS")
  endif()
  list(TRANSFORM arg_SOURCES PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/")
  # The walkthrough quotes every program and every version, so each install has their sources,
  # and a CMakeLists.txt beside them that builds each (docs/CMakeLists.txt writes it).
  set_property(GLOBAL APPEND PROPERTY WALKTHROUGHS_EXAMPLES ${arg_SOURCES})
  # With each program's text, which the exercises' checks (exercises/) compare its output with.
  if(NOT arg_VERSION_OF)
    set_property(GLOBAL APPEND PROPERTY WALKTHROUGHS_EXAMPLES
      "${CMAKE_CURRENT_SOURCE_DIR}/${name}.txt")
  endif()
  set(relative "")
  foreach(source IN LISTS arg_SOURCES)
    file(RELATIVE_PATH path "${PROJECT_SOURCE_DIR}" "${source}")
    string(APPEND relative " ${path}")
  endforeach()
  set_property(GLOBAL APPEND_STRING PROPERTY WALKTHROUGHS_EXAMPLES_BUILD
    "add_executable(${name}${relative})\ntarget_compile_options(${name} PRIVATE \${warnings})\n\
set_target_properties(${name} PROPERTIES\n  CXX_STANDARD \${standard} CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF)\n")
  if(arg_VERSION_OF AND NOT (BUILD_TESTING AND GTest_FOUND))
    return()
  endif()

  add_library(${name}Objects OBJECT ${arg_SOURCES})
  walkthroughs_compile(${name}Objects)
  walkthroughs_executable(${name})
  target_link_libraries(${name} PRIVATE ${name}Objects)
  set(text ${name})
  set(textFile "${CMAKE_CURRENT_SOURCE_DIR}/${name}.txt")
  if(arg_VERSION_OF)
    set(text ${arg_VERSION_OF})
    get_target_property(textFile ${arg_VERSION_OF} WALKTHROUGHS_TEXT_FILE)
  endif()
  set(unitTest "")
  set(sources ${arg_SOURCES})
  if(arg_UNIT_TEST)
    set(unitTest "${CMAKE_CURRENT_SOURCE_DIR}/${arg_UNIT_TEST}")
    list(APPEND sources "${unitTest}")
  endif()
  set(manPage "${CMAKE_CURRENT_SOURCE_DIR}/${name}.1")
  if(arg_VERSION_OF)
    set(manPage "")
  endif()
  set_target_properties(${name} PROPERTIES
    WALKTHROUGHS_SOURCES "${sources}"
    WALKTHROUGHS_ALLOCATIONS ${arg_ALLOCATIONS}
    WALKTHROUGHS_ANSWER_ALLOCATIONS ${arg_ANSWER_ALLOCATIONS}
    WALKTHROUGHS_TEXT ${text}
    WALKTHROUGHS_TEXT_FILE "${textFile}"
    WALKTHROUGHS_MAN_PAGE "${manPage}"
    WALKTHROUGHS_TRACKS "${arg_TRACKS}"
    WALKTHROUGHS_UNIT_TEST "${unitTest}")
  if(arg_TRACKS AND BUILD_TESTING AND GTest_FOUND)
    set(header "${CMAKE_CURRENT_SOURCE_DIR}/${arg_TRACKS}.h")
    if(NOT header IN_LIST arg_SOURCES)
      message(FATAL_ERROR "walkthroughs_add_program(${name}): TRACKS ${arg_TRACKS} needs ${arg_TRACKS}.h among its sources")
    endif()
    file(CONFIGURE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/${name}Facts.cpp" CONTENT [[
// Made by walkthroughs_add_program(): the size of @arg_TRACKS@ as @name@ is built.
#include "@header@"

#include <iostream>

int main()
{
    std::cout << "sizeof @arg_TRACKS@\t" << sizeof(@arg_TRACKS@) << "\n";
}
]] @ONLY)
    walkthroughs_executable(${name}Facts "${CMAKE_CURRENT_BINARY_DIR}/${name}Facts.cpp")
    set_target_properties(${name}Facts PROPERTIES EXPORT_COMPILE_COMMANDS OFF)
  endif()
  if(arg_VERSION_OF)
    set_property(GLOBAL APPEND PROPERTY WALKTHROUGHS_VERSIONS ${name})
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY WALKTHROUGHS_PROGRAMS ${name})

  install(TARGETS ${name})
  # A stripped install, as the packages make, also drops the .comment section (the
  # compilers' version strings) and the options the objects recorded, which nothing reads at
  # run time.
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
        --remove-section=.GCC.command.line
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${name}>\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()")
  walkthroughs_install_document(${name}.1 ${CMAKE_INSTALL_MANDIR}/man1)

  if(unitTest AND BUILD_TESTING AND GTest_FOUND AND WALKTHROUGHS_RUNS_HERE)
    add_executable(${name}UnitTest ${unitTest})
    walkthroughs_compile(${name}UnitTest)
    target_link_libraries(${name}UnitTest PRIVATE GTest::gtest_main)
    if(arg_UNIT_TEST_INCLUDES_SOURCE)
      # The test holds the program's source, main renamed.
      target_compile_definitions(${name}UnitTest PRIVATE main=programMain)
      target_include_directories(${name}UnitTest PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
    else()
      # The program's sources once more, main renamed, for the unit test to call into. Left
      # out of the compile database, so that the lint sees each source once, as the program
      # has it.
      add_library(${name}UnitTestCode OBJECT ${arg_SOURCES})
      walkthroughs_compile(${name}UnitTestCode)
      target_compile_definitions(${name}UnitTestCode PRIVATE main=programMain)
      set_target_properties(${name}UnitTestCode PROPERTIES EXPORT_COMPILE_COMMANDS OFF)
      target_link_libraries(${name}UnitTest PRIVATE ${name}UnitTestCode)
    endif()
    walkthroughs_add_gtest(${name}UnitTest ${name}.)
  endif()
endfunction()

# walkthroughs_add_gtest(<target> <prefix> [SHARDS <n>])
#
# The GoogleTest program <target>'s cases as ctest's tests, names prefixed. Natively each case
# is a ctest test of its own, run by itself. Under an emulator a process's start costs far more
# than a case (qemu: 0.05 to 0.2 s of processor a start, against 0.02 s for a program's run),
# so there the program's cases run in <n> processes (GoogleTest's shards, 1 unless named),
# each a ctest test, side by side; GoogleTest's output still names each case that fails.
function(walkthroughs_add_gtest target prefix)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "SHARDS" "")
  if(NOT arg_SHARDS)
    set(arg_SHARDS 1)
  endif()
  if(NOT CMAKE_CROSSCOMPILING)
    set(prefixed "")
    if(prefix)
      set(prefixed TEST_PREFIX "${prefix}")
    endif()
    gtest_discover_tests(${target} NO_PRETTY_VALUES ${prefixed})
    return()
  endif()
  math(EXPR last "${arg_SHARDS} - 1")
  foreach(shard RANGE ${last})
    set(test ${prefix}${target})
    if(arg_SHARDS GREATER 1)
      string(APPEND test ".shard${shard}")
    endif()
    add_test(NAME ${test} COMMAND ${target})
    set_tests_properties(${test} PROPERTIES
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${arg_SHARDS};GTEST_SHARD_INDEX=${shard}")
  endforeach()
endfunction()

# A fact of this build for the scripts, written into build.tsv: <key>, a tab, <value>.
function(walkthroughs_build_fact key value)
  set_property(GLOBAL APPEND_STRING PROPERTY WALKTHROUGHS_BUILD_FACTS "${key}\t${value}\n")
endfunction()

# Writes the build's tables for the scripts (packaging/, bench/, tools/lint.sh, .ci/run), so
# that none of them reads CMake's cache or its private layout. In the build folder:
# - programs.tsv: a line a program, then a line a version, each with these columns (paths
#   absolute; a list's items separated by ";"):
#     name  kind (program or version)  built path  its objects  its sources (and unit test)
#     expected text  manual page (empty for a version)  allocations in a clean run
#     the class its table of state follows (or empty)  its facts program (or empty)
#     its unit test (or empty): the program is built from its sources without it
# - build.tsv: the facts of the build that walkthroughs_build_fact() gathered, a key and its
#   value a line.
function(walkthroughs_write_tables)
  get_property(programs GLOBAL PROPERTY WALKTHROUGHS_PROGRAMS)
  get_property(versions GLOBAL PROPERTY WALKTHROUGHS_VERSIONS)
  set(rows "")
  foreach(program IN LISTS programs versions)
    set(kind program)
    if(program IN_LIST versions)
      set(kind version)
    endif()
    get_target_property(sources ${program} WALKTHROUGHS_SOURCES)
    get_target_property(textFile ${program} WALKTHROUGHS_TEXT_FILE)
    get_target_property(allocations ${program} WALKTHROUGHS_ALLOCATIONS)
    get_target_property(manPage ${program} WALKTHROUGHS_MAN_PAGE)
    get_target_property(tracks ${program} WALKTHROUGHS_TRACKS)
    get_target_property(unitTest ${program} WALKTHROUGHS_UNIT_TEST)
    set(facts "")
    if(TARGET ${program}Facts)
      set(facts "$<TARGET_FILE:${program}Facts>")
    endif()
    string(APPEND rows "${program}\t${kind}\t$<TARGET_FILE:${program}>\t"
      "$<TARGET_OBJECTS:${program}Objects>\t${sources}\t"
      "${textFile}\t${manPage}\t${allocations}\t"
      "${tracks}\t${facts}\t${unitTest}\n")
  endforeach()
  file(GENERATE OUTPUT "${PROJECT_BINARY_DIR}/programs.tsv" CONTENT "${rows}")
  get_property(facts GLOBAL PROPERTY WALKTHROUGHS_BUILD_FACTS)
  file(GENERATE OUTPUT "${PROJECT_BINARY_DIR}/build.tsv" CONTENT "${facts}")
endfunction()
