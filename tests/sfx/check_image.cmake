cmake_minimum_required(VERSION 3.25)
# Checks the stub image: every class in CLASSES (comma-separated) has
# exported members, every name listed in EXPECTED is exported, and it imports at start-up only system libraries that
# Windows always loads from the system folder and that load no helpers of
# their own: everything else (user interface, shell, themes, common
# controls, rich edit, version) is bound later, after the stub has narrowed
# the DLL search, so a copy planted beside the package is never taken.
execute_process(COMMAND ${OBJDUMP} -p ${IMAGE} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot read ${IMAGE}")
endif()

string(FIND "${dump}" "[Ordinal/Name Pointer] Table" table_at)
set(failures "")
if(CLASSES)
  if(table_at EQUAL -1)
    message(FATAL_ERROR "${IMAGE} has no export table")
  endif()
  string(SUBSTRING "${dump}" ${table_at} -1 exports)
  string(REPLACE "," ";" classes "${CLASSES}")
  foreach(cls IN LISTS classes)
    # Itanium-mangled member names carry the class as <length><name>.
    string(LENGTH ${cls} len)
    string(FIND "${exports}" "${len}${cls}" at)
    if(at EQUAL -1)
      string(APPEND failures "no exported members of ${cls}\n")
    endif()
  endforeach()
endif()

# No exported name may disappear (the stub keeps the writing members as
# refusing bodies, see sfx/read_only_library.cpp). Names beyond the list are
# only reported: a new member is added to the list when it is meant to stay.
if(EXPECTED)
  file(STRINGS ${EXPECTED} expected_names REGEX "^[^#]")
  string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" export_lines "${exports}")
  set(exported_names "")
  foreach(line IN LISTS export_lines)
    string(REGEX REPLACE "^\\[ *[0-9]+\\] ([^ \r]+).*" "\\1" name "${line}")
    list(APPEND exported_names ${name})
  endforeach()
  foreach(name IN LISTS expected_names)
    if(NOT name IN_LIST exported_names)
      string(APPEND failures "export ${name} is gone\n")
    endif()
  endforeach()
  foreach(name IN LISTS exported_names)
    if(NOT name IN_LIST expected_names)
      message(STATUS "exported beyond ${EXPECTED}: ${name}")
    endif()
  endforeach()
endif()

# Every exported name points into the image: an entry whose definition the
# link dropped gets address 0 (an RVA of minus the image base), and a caller
# binding to it would jump there.
string(REGEX MATCH "SizeOfImage[ \t]+([0-9a-fA-F]+)" size_line "${dump}")
math(EXPR image_size "0x${CMAKE_MATCH_1}")
string(REGEX MATCHALL "\\+base\\[ *[0-9]+\\] [0-9a-fA-F]+ Export RVA" rva_lines "${dump}")
set(outside 0)
foreach(line IN LISTS rva_lines)
  string(REGEX REPLACE ".*\\] ([0-9a-fA-F]+) Export RVA" "\\1" rva "${line}")
  math(EXPR rva_value "0x${rva}")
  if(rva_value EQUAL 0 OR rva_value GREATER_EQUAL image_size)
    math(EXPR outside "${outside} + 1")
  endif()
endforeach()
if(outside GREATER 0)
  string(APPEND failures "${outside} exported addresses lie outside the image (size ${image_size})\n")
endif()

set(allowed kernel32 advapi32 msvcrt)
string(REGEX MATCHALL "DLL Name: [^\n]+" dlls "${dump}")
foreach(entry IN LISTS dlls)
  string(REGEX REPLACE "DLL Name: ([^ \r\n]+).*" "\\1" dll "${entry}")
  string(TOLOWER "${dll}" dll)
  string(REGEX REPLACE "\\.dll$" "" base "${dll}")
  if(NOT base IN_LIST allowed)
    string(APPEND failures "imports ${dll} at start-up (allowed: ${allowed})\n")
  endif()
endforeach()
message(STATUS "image imports: ${dlls}")
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
