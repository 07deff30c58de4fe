cmake_minimum_required(VERSION 3.25)
# Runs make_demo, then `tarnpack info --json` on each sample: the storage
# kind and container base must be right, and a file that is no archive must
# give exit status 2 with the result code on one line.
# -DMAKE_DEMO=... -DTARNPACK=... -DWORK=... [-DEMULATOR=...]
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${EMULATOR} ${MAKE_DEMO} ${WORK} RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "make_demo failed: ${rc}")
endif()

set(failures "")
foreach(pair "demo-package.exe|\"storage\":\"package\",\"containerBase\":3072"
             "demo-container.rda|\"storage\":\"container\",\"containerBase\":0"
             "demo-plain.arc|\"storage\":\"plain\",\"containerBase\":null"
             "demo-volumes.arc|\"storage\":\"volume-set\",\"containerBase\":null")
  string(REPLACE "|" ";" parts "${pair}")
  list(GET parts 0 name)
  list(GET parts 1 expected)
  execute_process(COMMAND ${EMULATOR} ${TARNPACK} info --json ${WORK}/${name}
                  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(FIND "${out}" "${expected}" at)
  if(NOT rc EQUAL 0 OR at EQUAL -1)
    string(APPEND failures "${name}: exit ${rc}, output ${out}${err}\n")
  endif()
  if(name STREQUAL "demo-package.exe")
    foreach(key "\"dwFlags\":146" "\"szAppName\":\"setup.exe\"" "\"flagNames\":[\"AHF_RUN_APPLICATION\",\"AHF_CLEAN_UP\",\"AHF_SELF_EXTRACTOR\"]")
      string(FIND "${out}" "${key}" at)
      if(at EQUAL -1)
        string(APPEND failures "${name}: no ${key} in ${out}\n")
      endif()
    endforeach()
  endif()
endforeach()

file(WRITE ${WORK}/junk.bin "not an archive")
execute_process(COMMAND ${EMULATOR} ${TARNPACK} info ${WORK}/junk.bin
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 2 OR NOT err MATCHES "junk.bin: is not a TarnKit archive or package")
  string(APPEND failures "junk.bin: exit ${rc}, stderr ${err}\n")
endif()
execute_process(COMMAND ${EMULATOR} ${TARNPACK} info RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
if(NOT rc EQUAL 2)
  string(APPEND failures "missing FILE: exit ${rc}\n")
endif()

file(REMOVE_RECURSE ${WORK})
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
