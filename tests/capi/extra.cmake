# The C API's tests. The C programs (capi_test.c, capi_slow_test.c) are compiled as C99 and
# reach the library only through the built native module, beside a simulated printer that a
# small C++ fixture serves in the same process. The GoogleTest binary of this folder checks the
# internals that a C program cannot reach: the routing of a queue over an in-memory USB device
# tree, the mapping of every error kind, several threads on one handle.
if(NOT TARGET TP7xxCommunicationNative)
  return()
endif()

file(GLOB capi_fixture_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/capi/sim_fixture*.cpp)
tp7xx_filter_platform(capi_fixture_sources)
add_library(capi_sim_fixture STATIC ${capi_fixture_sources})
target_include_directories(capi_sim_fixture PUBLIC ${PROJECT_SOURCE_DIR})
# The simulator over the library's channels, and on Windows real print queues on a Standard
# TCP/IP port.
target_link_libraries(capi_sim_fixture PUBLIC tp7xx_test_support)

function(tp7xx_add_c_program target source)
  add_executable(${target} ${CMAKE_CURRENT_SOURCE_DIR}/capi/${source})
  set_target_properties(${target} PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
  target_compile_options(${target} PRIVATE -pedantic)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(${target} PRIVATE TP7xxCommunicationNative capi_sim_fixture)
  if(WIN32)
    # Wine finds the module beside the program, as Windows does.
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:TP7xxCommunicationNative>
              $<TARGET_FILE_DIR:${target}>)
  endif()
endfunction()

tp7xx_add_c_program(capi_c99_test capi_test.c)
add_test(NAME capi_c99 COMMAND capi_c99_test)
set_tests_properties(capi_c99 PROPERTIES TIMEOUT ${TP7XX_FAST_TEST_TIMEOUT})
if(WIN32)
  set_property(TEST capi_c99 APPEND PROPERTY RESOURCE_LOCK spooler_queues)
endif()

# The protocol's own pauses and time-outs, one group per test so that they run side by side.
tp7xx_add_c_program(capi_c99_slow_test capi_slow_test.c)
foreach(group busy-and-confirm tcp-timeout usb-timeout)
  add_test(NAME capi_c99_slow_${group} COMMAND capi_c99_slow_test ${group})
  set_tests_properties(capi_c99_slow_${group} PROPERTIES TIMEOUT 300 LABELS slow)
endforeach()

set(extra_libs tp7xx_capi)
if(WIN32)
  # The GoogleTest binary makes print queues; the spooler's users take turns.
  cmake_language(DEFER CALL set_property TEST capi APPEND PROPERTY RESOURCE_LOCK spooler_queues)
endif()

# The examples of examples/ are built here, C99 like any C program of the folder, and on Linux run
# against a tp7xx-sim process as their READMEs describe.
add_executable(tp7xx_status_example ${PROJECT_SOURCE_DIR}/examples/c/tp7xx_status.c)
set_target_properties(tp7xx_status_example PROPERTIES
  C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF OUTPUT_NAME tp7xx_status)
target_compile_options(tp7xx_status_example PRIVATE -pedantic)
target_include_directories(tp7xx_status_example PRIVATE ${PROJECT_SOURCE_DIR}/native/export)
target_link_libraries(tp7xx_status_example PRIVATE TP7xxCommunicationNative)

# The C examples of the README and of tp7xx(3), as they stand there, built with their printer's
# address made a loopback one where nobody listens: each must end with exit 1 and the library's
# reason (a program that closes its handle before it reports keeps the reason).
set(doc_example_refusing 127.0.0.184)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/man/tp7xx.3.in)
file(READ ${PROJECT_SOURCE_DIR}/README.md readme_text)
string(REGEX MATCH "```c\n([^`]*)```" readme_block "${readme_text}")
set(readme_example "${CMAKE_MATCH_1}")
file(READ ${PROJECT_SOURCE_DIR}/packaging/man/tp7xx.3.in man_text)
string(FIND "${man_text}" ".SH EXAMPLES" man_examples)
string(SUBSTRING "${man_text}" ${man_examples} -1 man_text)
string(FIND "${man_text}" ".EX\n" man_begin)
string(FIND "${man_text}" "\n.EE" man_end)
math(EXPR man_begin "${man_begin} + 4")
math(EXPR man_length "${man_end} - ${man_begin} + 1")
string(SUBSTRING "${man_text}" ${man_begin} ${man_length} man_example)
string(REPLACE "\\e" "\\" man_example "${man_example}")
string(REPLACE "\\-" "-" man_example "${man_example}")
foreach(example readme man)
  string(REGEX REPLACE "tp7xx_open_host\\(\"[^\"]*\"" "tp7xx_open_host(\"${doc_example_refusing}\""
         source "${${example}_example}")
  if(source STREQUAL "${${example}_example}" OR NOT source MATCHES "int main")
    message(FATAL_ERROR "the ${example}'s C example is not where the tests look for it")
  endif()
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/doc_examples/${example}_example.c
       CONTENT "${source}" @ONLY)
  add_executable(tp7xx_${example}_example ${CMAKE_CURRENT_BINARY_DIR}/doc_examples/${example}_example.c)
  set_target_properties(tp7xx_${example}_example PROPERTIES
    C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
  target_include_directories(tp7xx_${example}_example PRIVATE ${PROJECT_SOURCE_DIR}/native/export)
  target_link_libraries(tp7xx_${example}_example PRIVATE TP7xxCommunicationNative)
endforeach()

find_program(TP7XX_PYTHON python3)
if(NOT WIN32 AND TP7XX_PYTHON)
  foreach(example readme man)
    add_test(NAME capi_example_${example}
             COMMAND ${TP7XX_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/capi/run_example.py --refused
                     -- $<TARGET_FILE:tp7xx_${example}_example>)
    set_tests_properties(capi_example_${example} PROPERTIES TIMEOUT ${TP7XX_FAST_TEST_TIMEOUT})
  endforeach()
endif()
if(NOT WIN32 AND TP7XX_PYTHON AND TARGET tp7xx-sim)
  # The runner finds its addresses with the Python package's own helpers (python/src).
  set(example_runner ${TP7XX_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/capi/run_example.py
      --sim $<TARGET_FILE:tp7xx-sim>)
  add_test(NAME capi_example_c COMMAND ${example_runner} -- $<TARGET_FILE:tp7xx_status_example>)
  set_tests_properties(capi_example_c PROPERTIES TIMEOUT ${TP7XX_FAST_TEST_TIMEOUT}
                       ENVIRONMENT "PYTHONPATH=${PROJECT_SOURCE_DIR}/python/src;PYTHONDONTWRITEBYTECODE=1")
  # The Python example uses the tp7xx package (python/), from its source folder, with Debian's
  # interpreter, on the library of this build.
  find_program(TP7XX_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
  if(TP7XX_SYSTEM_PYTHON)
    add_test(NAME capi_example_python
             COMMAND ${example_runner}
                     -- ${TP7XX_SYSTEM_PYTHON} ${PROJECT_SOURCE_DIR}/examples/python/tp7xx_status.py)
    set(example_environment "PYTHONPATH=${PROJECT_SOURCE_DIR}/python/src"
        "PYTHONDONTWRITEBYTECODE=1" "TP7XX_LIBRARY=$<TARGET_FILE:TP7xxCommunicationNative>")
    tp7xx_append_sanitizer_preload(example_environment)
    set_tests_properties(capi_example_python PROPERTIES TIMEOUT ${TP7XX_FAST_TEST_TIMEOUT}
                         ENVIRONMENT "${example_environment}")
  endif()
endif()

# The fleet functions from C; the lock's and the reply's long waits in a program of their own.
tp7xx_add_c_program(capi_fleet_c99_test capi_fleet_test.c)
add_test(NAME capi_fleet_c99 COMMAND capi_fleet_c99_test)
set_tests_properties(capi_fleet_c99 PROPERTIES TIMEOUT 300)
tp7xx_add_c_program(capi_fleet_c99_slow_test capi_fleet_slow_test.c)
foreach(group busy silent)
  add_test(NAME capi_fleet_c99_slow_${group} COMMAND capi_fleet_c99_slow_test ${group})
  set_tests_properties(capi_fleet_c99_slow_${group} PROPERTIES TIMEOUT 300 LABELS slow)
endforeach()
if(WIN32)
  set_property(TEST capi_fleet_c99 APPEND PROPERTY RESOURCE_LOCK spooler_queues)
endif()
