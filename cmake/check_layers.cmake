# cmake -DROOT=<project folder> -P check_layers.cmake
# Fails when a folder includes a header of a folder above it. The layers,
# lowest first; each names every folder below it that it may include
# (the include paths of the build enforce the same for the libraries; this
# also covers the stub's folders and header-only includes).
cmake_minimum_required(VERSION 3.25)

set(tarn_layers
  "base:"
  "platform:base"
  "image:platform,base"
  "archive/format:base"
  "archive/compression:archive/format,base"
  "support:platform,base"
  "archive/media:archive/format,image,support,platform,base"
  "archive/structure:archive/media,archive/compression,archive/format,image,support,platform,base"
  "packager:archive/structure,archive/media,archive/compression,archive/format,image,support,platform,base"
  # The writing side: each layer's write/ folder sits on its own layer and
  # on the writing side of the layers below; no reading folder includes any
  # of it (the stub links the reading side alone).
  "image/write:image,platform,base"
  "archive/compression/write:archive/compression,archive/format,base"
  "archive/media/write:image/write,archive/media,archive/format,image,support,platform,base"
  "archive/structure/write:archive/media/write,archive/compression/write,image/write,archive/structure,archive/media,archive/compression,archive/format,image,support,platform,base"
  "packager/write:archive/structure/write,archive/media/write,archive/compression/write,image/write,packager,archive/structure,archive/media,archive/compression,archive/format,image,support,platform,base"
  # The stub: its own framework at the bottom, then the protocol the dialog
  # and the worker share, the worker, the front end, and its entry point and
  # export bodies (the files of sfx/ itself) on top. It reads archives only.
  "sfx/framework:resources,archive/compression,support,platform,base"
  "sfx/protocol:sfx/framework,support,platform,base"
  "sfx/worker:sfx/protocol,sfx/framework,resources,packager,archive/structure,archive/media,archive/compression,archive/format,image,support,platform,base"
  "sfx/frontend:sfx/worker,sfx/protocol,sfx/framework,resources,packager,archive/structure,archive/media,archive/compression,archive/format,image,support,platform,base"
  "sfx:sfx/frontend,sfx/worker,sfx/protocol,sfx/framework,resources,packager,archive/structure,archive/media,archive/compression,archive/format,image,support,platform,base"
  "tools/tarnpack:packager/write,archive/structure/write,archive/media/write,archive/compression/write,image/write,packager,archive/structure,archive/media,archive/compression,archive/format,image,support,platform,base"
  "tools/make_demo:archive/media/write,archive/structure,archive/media,archive/compression,archive/format,image,support,platform,base")

set(tarn_folders)
foreach(entry IN LISTS tarn_layers)
  string(REGEX REPLACE ":.*" "" folder "${entry}")
  list(APPEND tarn_folders ${folder})
endforeach()
# Folders that are no layer of the code but may be named by an include.
set(tarn_other_folders resources tests fuzz bench examples)

# The layer a project path belongs to (the longest matching folder), or "".
function(tarn_layer_of path out)
  set(best "")
  foreach(folder IN LISTS tarn_folders tarn_other_folders)
    string(LENGTH "${folder}" n)
    string(LENGTH "${best}" b)
    if(path MATCHES "^${folder}/" AND n GREATER b)
      set(best ${folder})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

set(problems 0)
foreach(entry IN LISTS tarn_layers)
  string(REGEX REPLACE ":.*" "" folder "${entry}")
  string(REGEX REPLACE "^[^:]*:" "" allowed "${entry}")
  string(REPLACE "," ";" allowed "${allowed}")
  file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
  foreach(src IN LISTS sources)
    tarn_layer_of(${src} own)
    if(NOT own STREQUAL folder)
      continue()  # a deeper folder with its own rule
    endif()
    file(STRINGS ${ROOT}/${src} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*" "\\1" header "${line}")
      tarn_layer_of(${header} layer)
      if(layer STREQUAL "" OR layer STREQUAL folder)
        continue()
      endif()
      list(FIND allowed ${layer} at)
      if(at EQUAL -1)
        message(SEND_ERROR "${src}: includes ${header}, from ${layer}, which ${folder} may not include")
        math(EXPR problems "${problems} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()
if(problems EQUAL 0)
  message(STATUS "layers: no folder includes from a folder above it")
endif()
