# Platform sources sit next to the portable ones: name_win32.cpp for Windows, name_posix.cpp for
# portable POSIX code, name_linux.cpp for code that needs Linux or glibc (udev, CUPS, glibc's own
# calls). This collects the sources of some folders for the platform being built.
function(tp7xx_collect_sources out)
  set(result "")
  foreach(dir ${ARGN})
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND result ${found})
  endforeach()
  tp7xx_filter_platform(result)
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(tp7xx_filter_platform var)
  set(list ${${var}})
  if(WIN32)
    list(FILTER list EXCLUDE REGEX "_(posix|linux)(_[a-z]+)?\\.cpp$")
  else()
    list(FILTER list EXCLUDE REGEX "_win32(_[a-z]+)?\\.cpp$")
  endif()
  set(${var} ${list} PARENT_SCOPE)
endfunction()
