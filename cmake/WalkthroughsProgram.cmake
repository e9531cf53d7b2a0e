# How the project makes its programs. Every program is declared once, in its own folder, with
# walkthroughs_add_program(); the run target, the tests, the benchmark and the packages read the
# lists that the declarations make: the global properties WALKTHROUGHS_PROGRAMS, the programs,
# and WALKTHROUGHS_VERSIONS, the walkthrough's other versions of them, which only the tests run.

# An executable built as the programs are: standard C++17, and linked fully statically in a
# static build.
function(walkthroughs_executable name)
  add_executable(${name} ${ARGN})
  target_compile_features(${name} PRIVATE cxx_std_17)
  if(WALKTHROUGHS_STATIC)
    target_link_options(${name} PRIVATE -static)
  endif()
endfunction()

# Installs a document into <destination>: as it is in a plain install, which a distribution
# compresses itself; compressed as Debian's tools compress documents (-n: no name or time stamp
# inside) in the static release, which is packed here. <file> is relative to the current
# source folder.
function(walkthroughs_install_document file destination)
  get_filename_component(name "${file}" NAME)
  if(NOT WALKTHROUGHS_STATIC)
    install(FILES "${file}" DESTINATION "${destination}")
    return()
  endif()
  set(compressed "${CMAKE_CURRENT_BINARY_DIR}/${name}.gz")
  add_custom_command(OUTPUT "${compressed}"
    COMMAND gzip -9nc "${CMAKE_CURRENT_SOURCE_DIR}/${file}" > "${compressed}"
    DEPENDS "${file}")
  string(MAKE_C_IDENTIFIER "compress ${file}" target)
  add_custom_target(${target} ALL DEPENDS "${compressed}")
  install(FILES "${compressed}" DESTINATION "${destination}")
endfunction()

# walkthroughs_add_program(<name> SOURCES <file>... ALLOCATIONS <n> [UNIT_TEST <file>]
#                          [VERSION_OF <program>])
#
# The program <name> from its sources, installed with its manual page, <name>.1 beside them.
# ALLOCATIONS is the number of C++ allocations (operator new) that one clean run makes, which
# the tests and the benchmark hold it to. UNIT_TEST names a GoogleTest source that is built with
# the program's own sources, their main renamed, so that it can call the program's functions.
# VERSION_OF makes <name> another version of <program>, written for the walkthrough as one
# would write it in one's own code: it must print exactly <program>'s text, and it is built
# only with the tests, which hold it to that; it is neither installed nor run by `run`.
function(walkthroughs_add_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "ALLOCATIONS;UNIT_TEST;VERSION_OF" "SOURCES")
  if(NOT arg_SOURCES OR arg_ALLOCATIONS STREQUAL "")
    message(FATAL_ERROR "walkthroughs_add_program(${name}) needs SOURCES and ALLOCATIONS")
  endif()
  if(arg_VERSION_OF AND NOT (BUILD_TESTING AND GTest_FOUND))
    return()
  endif()
  list(TRANSFORM arg_SOURCES PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/")

  walkthroughs_executable(${name} ${arg_SOURCES})
  set(text ${name})
  if(arg_VERSION_OF)
    set(text ${arg_VERSION_OF})
  endif()
  set_target_properties(${name} PROPERTIES
    WALKTHROUGHS_SOURCES "${arg_SOURCES}"
    WALKTHROUGHS_ALLOCATIONS ${arg_ALLOCATIONS}
    WALKTHROUGHS_TEXT ${text})
  if(arg_VERSION_OF)
    set_property(GLOBAL APPEND PROPERTY WALKTHROUGHS_VERSIONS ${name})
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY WALKTHROUGHS_PROGRAMS ${name})

  install(TARGETS ${name})
  # A stripped install, as the packages make, also drops the .comment section (the
  # compilers' version strings), which nothing reads at run time.
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${name}>\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()")
  walkthroughs_install_document(${name}.1 ${CMAKE_INSTALL_MANDIR}/man1)

  if(arg_UNIT_TEST AND BUILD_TESTING AND GTest_FOUND)
    get_filename_component(test ${arg_UNIT_TEST} NAME_WE)
    add_executable(${test} ${arg_UNIT_TEST} ${arg_SOURCES})
    target_compile_definitions(${test} PRIVATE main=programMain)
    target_compile_features(${test} PRIVATE cxx_std_17)
    target_link_libraries(${test} PRIVATE GTest::gtest_main)
    gtest_discover_tests(${test} NO_PRETTY_VALUES)
  endif()
endfunction()
