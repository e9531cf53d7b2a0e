# The tools that some tests and documents need beyond the compiler: each is looked for and tried
# once, at configure time, so that one that is missing or cannot work is named now, and what
# needs it is left out and says why. Looked for on PATH alone, and not cached, so that a tool
# installed or removed shows at the next configure.

option(WALKTHROUGHS_REQUIRE_TOOLS
  "Fail the configure step where a tool that some tests need is missing or cannot work, rather than let those tests skip (CI sets it); a build that the tool cannot check at all still skips them" OFF)

# walkthroughs_probe_tool(<tool> [CANNOT <why>] [WITHOUT <what is left out>] TRY <argument>...)
#
# Sets <tool>Path to the tool, and <tool>Problem to why it cannot serve (empty when it can; a
# path is empty exactly when its problem is not). CANNOT, when not empty, is why the tool cannot
# check this build at all, which no install mends; TRY is the tool's arguments for a trial run
# that must succeed. WITHOUT says what is left out where it cannot serve (by default: the tests
# that need it skip); with WALKTHROUGHS_REQUIRE_TOOLS on, a tool that is missing or fails its
# trial fails the configure step instead.
# An empty CANNOT is no reason, which CMake 3.31 and later take as meant only when told so;
# a function keeps the policies of where it is defined.
if(POLICY CMP0174)
  cmake_policy(SET CMP0174 NEW)
endif()
function(walkthroughs_probe_tool tool)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "CANNOT;WITHOUT" "TRY")
  if(NOT arg_WITHOUT)
    set(arg_WITHOUT "the tests that need it will skip, and say so")
  endif()
  find_program(path ${tool} NO_CACHE NO_DEFAULT_PATH PATHS ENV PATH)
  set(problem "${arg_CANNOT}")
  if(NOT problem AND NOT path)
    set(problem "${tool} is not installed")
  elseif(NOT problem)
    execute_process(COMMAND "${path}" ${arg_TRY}
      RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
      string(STRIP "${output}" output)
      set(problem "${tool} is installed but does not work here (${output})")
    endif()
  endif()
  if(problem AND NOT arg_CANNOT AND WALKTHROUGHS_REQUIRE_TOOLS)
    message(FATAL_ERROR "${problem}, and WALKTHROUGHS_REQUIRE_TOOLS is on (without it, ${arg_WITHOUT})")
  elseif(problem AND arg_CANNOT)
    # Nothing is wrong: the tool has nothing to check in a build of this kind.
    message(STATUS "${problem}: ${arg_WITHOUT}")
    set(path "")
  elseif(problem)
    message(WARNING "${problem}: ${arg_WITHOUT}")
    set(path "")
  endif()
  set(${tool}Path "${path}" PARENT_SCOPE)
  set(${tool}Problem "${problem}" PARENT_SCOPE)
endfunction()

# walkthroughs_built_targets(<variable> <folder>): the executables and libraries that the folder
# and those under it declare.
function(walkthroughs_built_targets variable folder)
  set(found "")
  get_property(targets DIRECTORY "${folder}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY)$")
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(folders DIRECTORY "${folder}" PROPERTY SUBDIRECTORIES)
  foreach(below IN LISTS folders)
    walkthroughs_built_targets(more "${below}")
    list(APPEND found ${more})
  endforeach()
  set(${variable} "${found}" PARENT_SCOPE)
endfunction()
