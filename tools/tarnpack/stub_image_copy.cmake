# cmake -DSOURCE=IMAGE -DDESTINATION=COPY -P stub_image_copy.cmake
# Keeps COPY equal to IMAGE (touching it only when it changed, so tarnpack
# is relinked only then); an empty COPY when IMAGE is not built.
cmake_minimum_required(VERSION 3.25)
if(EXISTS "${SOURCE}")
  file(COPY_FILE "${SOURCE}" "${DESTINATION}" ONLY_IF_DIFFERENT)
else()
  if(NOT EXISTS "${DESTINATION}")
    file(WRITE "${DESTINATION}" "")
  else()
    file(SIZE "${DESTINATION}" size)
    if(NOT size EQUAL 0)
      file(WRITE "${DESTINATION}" "")
    endif()
  endif()
  message(STATUS "tarnpack: ${SOURCE} is not built; packages need --stub")
endif()
