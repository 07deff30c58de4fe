# cmake -DCHECK=<check_layers.cmake> -DWORK=<scratch folder> -P upward_includes.cmake
# The layer check itself: each case is a tree of one file that includes one
# header, and the check must refuse exactly the includes that reach up.
cmake_minimum_required(VERSION 3.25)

# source|included header|refused or allowed
set(cases
  "sfx/worker/job.cpp|sfx/frontend/tarn_sfx_app.h|refused"
  "sfx/worker/work_thread.cpp|sfx/stub_runtime.h|refused"
  "sfx/protocol/prompt_request.h|sfx/worker/sfx_work_thread.h|refused"
  "sfx/framework/app_base.cpp|sfx/protocol/sfx_messages.h|refused"
  "sfx/framework/app_base.cpp|packager/file_packager.h|refused"
  "archive/media/archive_media.cpp|archive/structure/tarn_archive.h|refused"
  "platform/process.cpp|support/fs_helpers.h|refused"
  "archive/structure/tarn_archive.cpp|archive/compression/write/block_writers.h|refused"
  "packager/file_packager.cpp|packager/write/block_pipeline.h|refused"
  "sfx/worker/job.cpp|archive/media/write/archive_media_package.h|refused"
  "image/write/version_resource.cpp|archive/media/archive_media.h|refused"
  "archive/compression/write/block_writers.cpp|archive/media/write/archive_media_package.h|refused"
  "sfx/frontend/tarn_sfx_app.cpp|sfx/worker/sfx_work_thread.h|allowed"
  "sfx/worker/job.cpp|sfx/protocol/sfx_messages.h|allowed"
  "sfx/protocol/prompt_request.cpp|sfx/framework/win_text.h|allowed"
  "sfx/main.cpp|sfx/frontend/tarn_sfx_app.h|allowed"
  "archive/structure/write/tarn_archive_write.cpp|archive/compression/write/block_writers.h|allowed"
  "archive/media/write/archive_media_create.cpp|archive/media/archive_media.h|allowed"
  "tools/tarnpack/cmd_create.cpp|packager/write/block_pipeline.h|allowed")

set(failures 0)
set(n 0)
foreach(entry IN LISTS cases)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 source)
  list(GET parts 1 header)
  list(GET parts 2 expected)
  math(EXPR n "${n} + 1")
  set(root ${WORK}/case${n})
  file(REMOVE_RECURSE ${root})
  file(WRITE ${root}/${source} "#include \"${header}\"\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${root} -P ${CHECK}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  # CMake wraps long messages: compare with the line breaks taken out.
  string(REGEX REPLACE "[ \t\r\n]+" " " flat "${out}")
  string(FIND "${flat}" "${source}: includes ${header}" named)
  if(expected STREQUAL "refused" AND (rc EQUAL 0 OR named EQUAL -1))
    message(SEND_ERROR "${source} -> ${header}: not refused\n${out}")
    math(EXPR failures "${failures} + 1")
  elseif(expected STREQUAL "allowed" AND NOT rc EQUAL 0)
    message(SEND_ERROR "${source} -> ${header}: refused\n${out}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures EQUAL 0)
  message(STATUS "layer check: ${n} cases as expected")
endif()
