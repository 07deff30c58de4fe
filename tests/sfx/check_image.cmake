cmake_minimum_required(VERSION 3.25)
# Checks the stub image: every class in CLASSES (comma-separated) has
# exported members, and it imports at start-up only system libraries that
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
