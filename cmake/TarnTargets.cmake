# Include paths follow the layers: a library's headers are seen only by the
# targets that link it. Every header is included by its path from the
# project root ("archive/media/archive_media.h"), and each folder gets its
# own include root under the build folder, holding only a link to that
# folder; a library publishes that root, so a lower layer that includes a
# higher layer's header does not compile.

# tarn_layer_headers(TARGET SCOPE FOLDER): TARGET sees FOLDER (relative to
# the project root) by its project path; SCOPE as for target_include_directories.
function(tarn_layer_headers target scope folder)
  string(REPLACE "/" "_" id "${folder}")
  set(root ${CMAKE_BINARY_DIR}/layers/${id})
  if(NOT IS_SYMLINK ${root}/${folder})
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} ${root})
endfunction()

# The calling folder, relative to the project root.
macro(tarn_current_folder out)
  file(RELATIVE_PATH ${out} ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
endmacro()

# tarn_library(NAME SOURCES ... [DEPS ...])
# A static library of our own code with the project's warnings; it publishes
# its own folder's headers and those of what it links.
function(tarn_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${TARN_WARNINGS})
  tarn_current_folder(folder)
  tarn_layer_headers(${name} PUBLIC ${folder})
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

# tarn_executable(NAME SOURCES ... [DEPS ...])
# A program of our own code: it sees its own folder and what it links.
function(tarn_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${TARN_WARNINGS})
  tarn_current_folder(folder)
  tarn_layer_headers(${name} PRIVATE ${folder})
  if(ARG_DEPS)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  endif()
endfunction()

# tarn_writing_side(READING WRITING)
# The library is split by folder into a reading side (what the stub links)
# and a writing side (its write/ folder). The reading side's exported
# writing members are defined by the writing side; in the host's full
# library the writing target completes the reading one at link time (link
# only: no writing header becomes visible to the reading side or its
# users). The stub completes them with its refusals instead (sfx/).
function(tarn_writing_side reading writing)
  target_link_libraries(${reading} INTERFACE $<LINK_ONLY:${writing}>)
endfunction()
