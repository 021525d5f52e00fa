# The include check of every build (cmake/CheckArrows.cmake): it passes on the
# tree as it is, and fails, naming the file, the line and the arrow, on a copy
# of src/ with one include planted against the arrows.
#
#   cmake -DVARNEL_SOURCE_DIR=<checkout> -DWORK_DIR=<scratch folder> -P CheckArrowsTest.cmake
cmake_minimum_required(VERSION 3.25)
set(check "${VARNEL_SOURCE_DIR}/cmake/CheckArrows.cmake")
set(doc "${VARNEL_SOURCE_DIR}/docs/ARCHITECTURE.md")
set(failures 0)

function(run_check tree out_rc out_text)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DVARNEL_SOURCE_DIR=${tree} -DVARNEL_ARCHITECTURE=${doc} -P ${check}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${out_rc} "${rc}" PARENT_SCOPE)
  set(${out_text} "${out}${err}" PARENT_SCOPE)
endfunction()

run_check("${VARNEL_SOURCE_DIR}" rc text)
if(NOT rc EQUAL 0)
  message(NOTICE "FAIL the tree as it is: the check failed:\n${text}")
  math(EXPR failures "${failures} + 1")
endif()

# name | file planted in (under src/) | the include | what the check must say
set(cases
  "core room against its row|core/pathdoc/PageSearch.cpp|core/copy/CopyRun.h|src/core/pathdoc/PageSearch.cpp:3: \"core/copy/CopyRun.h\": core/pathdoc -> core/copy"
  "lowest room reaching up|core/text/Gbk.cpp|core/ports/LogSink.h|src/core/text/Gbk.cpp:3: \"core/ports/LogSink.h\": core/text -> core/ports"
  "relative path into another room|core/net/CookieJar.cpp|../copy/CopyRun.h|src/core/net/CookieJar.cpp:3: \"../copy/CopyRun.h\": core/net -> core/copy"
  "core into the windows|core/copy/CopyRun.h|gui/skin/Decoration.h|src/core/copy/CopyRun.h:3: \"gui/skin/Decoration.h\": core/copy -> gui"
  "core into the command line|core/listing/ListingCollector.cpp|cli/CliContext.h|src/core/listing/ListingCollector.cpp:3: \"cli/CliContext.h\": core/listing -> cli"
  "windows into the program's start|gui/skin/Decoration.h|app/ProgramSetup.h|src/gui/skin/Decoration.h:3: \"app/ProgramSetup.h\": gui -> app"
  "command line into the desktop program|cli/main.cpp|gui/skin/Decoration.h|src/cli/main.cpp:3: \"gui/skin/Decoration.h\": cli -> gui"
  "new room without a row|core/extra/Thing.h|core/text/Gbk.h|src/core/extra/ has no row")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 planted_in)
  list(GET fields 2 include)
  list(GET fields 3 expected)
  string(MAKE_C_IDENTIFIER "${name}" folder)
  set(tree "${WORK_DIR}/${folder}")
  file(REMOVE_RECURSE "${tree}")
  file(COPY "${VARNEL_SOURCE_DIR}/src" DESTINATION "${tree}")
  set(content "")
  if(EXISTS "${tree}/src/${planted_in}")
    file(READ "${tree}/src/${planted_in}" content)
  endif()
  # Two lines above it, so that the line number is counted, not assumed.
  file(WRITE "${tree}/src/${planted_in}" "// planted\n// planted\n#include \"${include}\"\n${content}")
  run_check("${tree}" rc text)
  string(FIND "${text}" "${expected}" at)
  if(rc EQUAL 0 OR at EQUAL -1)
    message(NOTICE "FAIL ${name}: exit ${rc}, expected \"${expected}\" in:\n${text}")
    math(EXPR failures "${failures} + 1")
  endif()
  file(REMOVE_RECURSE "${tree}")
endforeach()

if(failures)
  message(FATAL_ERROR "${failures} case(s) of the include check failed")
endif()
message(STATUS "include check: passes on the tree, fails on every planted include")
