# cmake -DSOURCE=IMAGE -DDESTINATION=COPY -P stub_image_copy.cmake
# Keeps COPY equal to IMAGE, touching it only when it changed (so tarnpack
# is relinked only then). A missing or empty IMAGE fails the build: a host
# tarnpack without its stub would build no package.
cmake_minimum_required(VERSION 3.25)
set(size 0)
if(EXISTS "${SOURCE}")
  file(SIZE "${SOURCE}" size)
endif()
if(size EQUAL 0)
  message(FATAL_ERROR "tarnpack: no stub image at ${SOURCE}. Build the win32 preset first "
                      "(cmake --preset win32 && cmake --build --preset win32), set TARN_STUB_IMAGE to a built "
                      "tarnsfx.exe, or configure with -DTARN_NATIVE_WITHOUT_STUB=ON for a tarnpack that cannot "
                      "build packages.")
endif()
file(COPY_FILE "${SOURCE}" "${DESTINATION}" ONLY_IF_DIFFERENT)
