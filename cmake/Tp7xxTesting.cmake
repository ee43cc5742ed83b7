# Tests: one GoogleTest binary per test folder, run as one process (a Wine start costs seconds).
# A file named *_slow_test.cpp waits for the protocol's own pauses and time-outs; each such file
# becomes a binary of its own, labelled slow, so that ctest -j runs them beside the fast ones and
# ctest -LE slow leaves them out.
#
# Time-outs: a fast binary ends within seconds, under Wine too, so one that hangs is stopped
# after a minute; a slow one waits for the protocol's pauses and keeps ten minutes. Tests that a
# folder adds itself (extra.cmake) take the same bounds.
set(TP7XX_FAST_TEST_TIMEOUT 60)
set(TP7XX_SLOW_TEST_TIMEOUT 600)

function(tp7xx_add_test_folder name dir)
  file(GLOB all CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  tp7xx_filter_platform(all)
  set(fast ${all})
  list(FILTER fast EXCLUDE REGEX "_slow(_[a-z0-9]+)?_test\\.cpp$")
  set(slow ${all})
  list(FILTER slow INCLUDE REGEX "_slow(_[a-z0-9]+)?_test\\.cpp$")
  if(fast)
    add_executable(${name}_tests ${fast})
    target_link_libraries(${name}_tests PRIVATE tp7xx_test_support ${ARGN})
    add_test(NAME ${name} COMMAND ${name}_tests)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${TP7XX_FAST_TEST_TIMEOUT})
  endif()
  foreach(file ${slow})
    get_filename_component(stem ${file} NAME_WE)
    set(target ${name}_${stem})
    add_executable(${target} ${file})
    target_link_libraries(${target} PRIVATE tp7xx_test_support ${ARGN})
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES TIMEOUT ${TP7XX_SLOW_TEST_TIMEOUT} LABELS slow)
  endforeach()
endfunction()

# Programs that are not built with the sanitizers (python3) and load the module of a sanitizer
# build need their runtime, and the C++ runtime whose throw they intercept, loaded first.
# Appends what the test's ENVIRONMENT needs for that to the list variable `out` (nothing
# without TP7XX_SANITIZE).
function(tp7xx_append_sanitizer_preload out)
  if(NOT TP7XX_SANITIZE)
    return()
  endif()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                  OUTPUT_VARIABLE asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.so.6
                  OUTPUT_VARIABLE cxx_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(${out} ${${out}} "LD_PRELOAD=${asan_runtime}:${cxx_runtime}" "ASAN_OPTIONS=detect_leaks=0"
      PARENT_SCOPE)
endfunction()
