# cmake -D OUTPUT=walkthrough-record.js -D TOP=SOURCE_DIR -P records.cmake RECORD.json... SOURCE...
# The records of the programs' runs, and the sources they run, as one script for the HTML
# copy's step-through view: a page opened from a file may run a script beside it but not read
# a file. Each SOURCE is a path under TOP, as the records name it and as examples/ installs it;
# the view's code pane shows its lines.
set(script "// Made from docs/record/*.json and the examples' sources when the walkthrough is built.\n")
string(APPEND script "window.walkthroughRecords = {};\nwindow.walkthroughSources = {};\n")
math(EXPR last "${CMAKE_ARGC} - 1")
set(given OFF)  # past this script's own path: the arguments it is given
foreach(index RANGE ${last})
  set(argument "${CMAKE_ARGV${index}}")
  if(NOT given)
    if(argument STREQUAL CMAKE_CURRENT_LIST_FILE)
      set(given ON)
    endif()
  elseif(argument MATCHES "\\.json$")
    get_filename_component(name "${argument}" NAME_WE)
    file(READ "${argument}" record)
    # Valid JSON is a valid expression; read once here, so that a broken record fails the build.
    string(JSON program ERROR_VARIABLE problem GET "${record}" program)
    if(problem OR NOT program STREQUAL name)
      message(FATAL_ERROR "${argument}: not the record of ${name}: ${problem}")
    endif()
    string(APPEND script "window.walkthroughRecords[\"${name}\"] = ${record};\n")
  else()
    file(READ "${TOP}/${argument}" text)
    # The text as a JSON string: its backslashes, quotes and line ends escaped. CMake's own
    # JSON parser then reads it back, so that anything left unescaped fails the build.
    string(REPLACE "\\" "\\\\" text "${text}")
    string(REPLACE "\"" "\\\"" text "${text}")
    string(REPLACE "\n" "\\n" text "${text}")
    string(REPLACE "\t" "\\t" text "${text}")
    string(REPLACE "\r" "\\r" text "${text}")
    string(JSON read ERROR_VARIABLE problem GET "[\"${text}\"]" 0)
    if(problem)
      message(FATAL_ERROR "${TOP}/${argument}: cannot be written as a JSON string: ${problem}")
    endif()
    string(APPEND script "window.walkthroughSources[\"${argument}\"] = \"${text}\";\n")
  endif()
endforeach()
file(WRITE "${OUTPUT}" "${script}")
