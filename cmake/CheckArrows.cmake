# Fails when an include runs against the arrows of the house:
#   - a room of src/core includes a room that its row of the table in
#     docs/ARCHITECTURE.md does not name (or a folder of src/core has no row);
#   - src/core includes anything of the programs (gui/, app/, cli/);
#   - src/gui includes anything of app/ or cli/, src/cli anything of gui/ or app/.
# Every build runs it (see the top CMakeLists.txt); each fault is named with
# its file, line and arrow.
#
#   cmake -DVARNEL_SOURCE_DIR=<checkout> [-DVARNEL_ARCHITECTURE=<file>] -P CheckArrows.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT VARNEL_SOURCE_DIR)
  message(FATAL_ERROR "CheckArrows: give -DVARNEL_SOURCE_DIR=<checkout>")
endif()
if(NOT VARNEL_ARCHITECTURE)
  set(VARNEL_ARCHITECTURE "${VARNEL_SOURCE_DIR}/docs/ARCHITECTURE.md")
endif()
include("${CMAKE_CURRENT_LIST_DIR}/CoreRooms.cmake")
varnel_read_core_rooms("${VARNEL_ARCHITECTURE}")

set(src "${VARNEL_SOURCE_DIR}/src")
set(faults)

# The part of src/ a path (relative to src/) belongs to: "core/<room>", "gui",
# "app" or "cli"; empty for anything else.
function(part_of rel out)
  if(rel MATCHES "^core/([^/]+)/")
    set(${out} "core/${CMAKE_MATCH_1}" PARENT_SCOPE)
  elseif(rel MATCHES "^(gui|app|cli)/")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

file(GLOB_RECURSE sources RELATIVE "${src}" LIST_DIRECTORIES false
  "${src}/core/*.h" "${src}/core/*.cpp" "${src}/gui/*.h" "${src}/gui/*.cpp"
  "${src}/cli/*.h" "${src}/cli/*.cpp" "${src}/app/*.h" "${src}/app/*.cpp")
list(SORT sources)
foreach(rel IN LISTS sources)
  part_of("${rel}" from)
  if(from MATCHES "^core/(.*)$")
    set(room "${CMAKE_MATCH_1}")
    if(NOT room IN_LIST VARNEL_CORE_ROOMS)
      list(APPEND faults "src/${rel}: src/core/${room}/ has no row in the table of ${VARNEL_ARCHITECTURE}")
      continue()
    endif()
  endif()
  file(STRINGS "${src}/${rel}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  if(NOT includes)
    continue()
  endif()
  # file(STRINGS) keeps no line numbers: an include's number is counted from
  # where its line stands in the whole text.
  file(READ "${src}/${rel}" content)
  get_filename_component(folder "${rel}" DIRECTORY)
  foreach(line IN LISTS includes)
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
      continue()
    endif()
    set(included "${CMAKE_MATCH_1}")
    string(FIND "${content}" "${line}" at)
    string(SUBSTRING "${content}" 0 ${at} before)
    string(REGEX MATCHALL "\n" breaks "${before}")
    list(LENGTH breaks number)
    math(EXPR number "${number} + 1")
    # Found beside the including file first (as the compiler does), then from src/.
    if(EXISTS "${src}/${folder}/${included}")
      set(target "${folder}/${included}")
      cmake_path(NORMAL_PATH target)
    else()
      set(target "${included}")
    endif()
    part_of("${target}" to)
    if(to STREQUAL "" OR to STREQUAL from)
      continue()
    endif()
    set(where "src/${rel}:${number}")
    if(from MATCHES "^core/(.*)$")
      set(room "${CMAKE_MATCH_1}")
      if(to MATCHES "^core/(.*)$")
        set(used "${CMAKE_MATCH_1}")
        if(NOT used IN_LIST VARNEL_CORE_USES_${room})
          set(allowed "${VARNEL_CORE_USES_${room}}")
          if(NOT allowed)
            set(allowed "nothing")
          endif()
          string(REPLACE ";" ", " allowed "${allowed}")
          list(APPEND faults "${where}: \"${included}\": core/${room} -> core/${used} runs against the arrows (${room} uses ${allowed})")
        endif()
      else()
        list(APPEND faults "${where}: \"${included}\": core/${room} -> ${to}: the core includes nothing of the programs")
      endif()
    elseif(from STREQUAL "gui" AND to MATCHES "^(app|cli)$")
      list(APPEND faults "${where}: \"${included}\": gui -> ${to}: the windows include nothing of the program's start and wiring")
    elseif(from STREQUAL "cli" AND to MATCHES "^(gui|app)$")
      list(APPEND faults "${where}: \"${included}\": cli -> ${to}: the command line includes nothing of the desktop program")
    endif()
  endforeach()
endforeach()

if(faults)
  # One line a fault, "file:line: ...", as a compiler writes its errors.
  foreach(fault IN LISTS faults)
    message(NOTICE "${fault}")
  endforeach()
  list(LENGTH faults count)
  message(FATAL_ERROR "${count} include(s) against the arrows of docs/ARCHITECTURE.md (above)")
endif()
