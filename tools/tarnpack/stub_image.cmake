# The stub image inside tarnpack (included by this folder's CMakeLists.txt).
#
# Windows: tarnpack.exe carries the tarnsfx target's image as resource
# RT_RCDATA 3000, which the library finds through the resource functions.
# Other hosts: the win32 build's tarnsfx.exe (TARN_STUB_IMAGE) is copied into
# the build folder on every build (only when it changed) and its bytes are
# linked in with .incbin; stub_image.cpp registers them as that resource.
# The build fails when that image is missing: build the win32 preset first.
# TARN_NATIVE_WITHOUT_STUB builds a tarnpack without any (a quick host-only
# build): it then cannot build packages unless --stub names one.

if(WIN32)
  enable_language(RC)
  set(tarnpack_stub_path ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/tarnsfx.exe)
  set(tarnpack_stub_rc ${CMAKE_CURRENT_BINARY_DIR}/stub_image.rc)
  file(CONFIGURE OUTPUT ${tarnpack_stub_rc} CONTENT
       "// The stub image tarnpack.exe builds packages from.\n3000 RCDATA \"@tarnpack_stub_path@\"\n" @ONLY)
  set_source_files_properties(${tarnpack_stub_rc} PROPERTIES OBJECT_DEPENDS ${tarnpack_stub_path})
  # Apart from tarnpack: the resource compiler takes none of the C++ warning flags.
  add_library(tarnpack_stub_resource OBJECT ${tarnpack_stub_rc})
  add_dependencies(tarnpack_stub_resource tarnsfx)
  target_sources(tarnpack PRIVATE $<TARGET_OBJECTS:tarnpack_stub_resource>)
  add_dependencies(tarnpack tarnsfx)
  return()
endif()

if(TARN_NATIVE_WITHOUT_STUB)
  message(WARNING "tarnpack is built without a stub image: it cannot build packages unless --stub names "
                  "one. No CTest test needs the stub; the end-to-end scripts (tests/e2e) need the full build.")
  return()
endif()

set(TARN_STUB_IMAGE ${PROJECT_SOURCE_DIR}/build/win32/bin/tarnsfx.exe CACHE FILEPATH
    "Stub image (the win32 build's tarnsfx.exe) that the host tarnpack carries")
set(tarnpack_stub_copy ${CMAKE_CURRENT_BINARY_DIR}/tarnsfx_image.bin)
set(tarnpack_stub_embed ${CMAKE_CURRENT_BINARY_DIR}/stub_image_linked.cpp)
add_custom_target(tarnpack_stub_image
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${TARN_STUB_IMAGE} -DDESTINATION=${tarnpack_stub_copy}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/stub_image_copy.cmake
  BYPRODUCTS ${tarnpack_stub_copy}
  COMMENT "tarnpack: stub image ${TARN_STUB_IMAGE}"
  VERBATIM)
file(CONFIGURE OUTPUT ${tarnpack_stub_embed} CONTENT [=[
// Generated: the bytes of the stub image that this tarnpack carries.
__asm__(".section .rodata\n"
        ".balign 16\n"
        ".globl tarnpack_stub_begin\n"
        "tarnpack_stub_begin:\n"
        ".incbin \"@tarnpack_stub_copy@\"\n"
        ".globl tarnpack_stub_end\n"
        "tarnpack_stub_end:\n"
        ".byte 0\n"
        ".previous\n");
]=] @ONLY)
set_source_files_properties(${tarnpack_stub_embed} PROPERTIES OBJECT_DEPENDS ${tarnpack_stub_copy})
target_sources(tarnpack PRIVATE ${tarnpack_stub_embed})
target_compile_definitions(tarnpack PRIVATE TARNPACK_LINKED_STUB)
add_dependencies(tarnpack tarnpack_stub_image)
