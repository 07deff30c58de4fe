cmake_minimum_required(VERSION 3.25)
# Makes a delay-import library for DLL from its ordinary import library:
# every name the import library has, loaded at the first call instead of at
# process start.
# Usage: cmake -DNM=... -DDLLTOOL=... -DDLL=user32 -DIMPORT_LIB=libuser32.a -DOUT=libuser32_delay.a -P ...
execute_process(COMMAND ${NM} ${IMPORT_LIB} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot read ${IMPORT_LIB}")
endif()
string(REGEX MATCHALL " I __imp__[^\r\n]+" entries "${symbols}")
set(names)
foreach(entry IN LISTS entries)
  string(REGEX REPLACE " I __imp__" "" name "${entry}")
  list(APPEND names "${name}")
endforeach()
list(REMOVE_DUPLICATES names)
list(JOIN names "\n" body)
get_filename_component(out_dir "${OUT}" DIRECTORY)
set(def "${out_dir}/${DLL}.def")
file(WRITE "${def}" "LIBRARY ${DLL}.dll\nEXPORTS\n${body}\n")
execute_process(COMMAND ${DLLTOOL} -k --input-def "${def}" --output-delaylib "${OUT}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "dlltool failed for ${DLL}")
endif()
