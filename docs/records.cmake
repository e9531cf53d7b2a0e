# cmake -D OUTPUT=walkthrough-record.js -P records.cmake RECORD.json...
# The records of the programs' runs as one script for the HTML copy's step-through view: a
# page opened from a file may run a script beside it but not read a JSON file.
set(script "// Made from docs/record/*.json when the walkthrough is built; written by tools/documents.\n")
string(APPEND script "window.walkthroughRecords = {};\n")
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(index RANGE ${last})
  if(CMAKE_ARGV${index} MATCHES "\\.json$")
    get_filename_component(name "${CMAKE_ARGV${index}}" NAME_WE)
    file(READ "${CMAKE_ARGV${index}}" record)
    # Valid JSON is a valid expression; read once here, so that a broken record fails the build.
    string(JSON program ERROR_VARIABLE problem GET "${record}" program)
    if(problem OR NOT program STREQUAL name)
      message(FATAL_ERROR "${CMAKE_ARGV${index}}: not the record of ${name}: ${problem}")
    endif()
    string(APPEND script "window.walkthroughRecords[\"${name}\"] = ${record};\n")
  endif()
endforeach()
file(WRITE "${OUTPUT}" "${script}")
