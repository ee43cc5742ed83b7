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
target_link_libraries(capi_sim_fixture PUBLIC protocol_sim_support)
if(WIN32)
  # Real print queues on a Standard TCP/IP port.
  target_link_libraries(capi_sim_fixture PUBLIC tp7xx_test_support)
endif()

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
set_tests_properties(capi_c99 PROPERTIES TIMEOUT 300)
if(WIN32)
  set_property(TEST capi_c99 APPEND PROPERTY RESOURCE_LOCK spooler_queues)
endif()

# The protocol's own pauses and time-outs, one group per test so that they run side by side.
tp7xx_add_c_program(capi_c99_slow_test capi_slow_test.c)
foreach(group busy-and-confirm tcp-timeout usb-timeout)
  add_test(NAME capi_c99_slow_${group} COMMAND capi_c99_slow_test ${group})
  set_tests_properties(capi_c99_slow_${group} PROPERTIES TIMEOUT 300 LABELS slow)
endforeach()

set(extra_libs tp7xx_capi protocol_sim_support)
if(WIN32)
  # The GoogleTest binary makes print queues; the spooler's users take turns.
  cmake_language(DEFER CALL set_property TEST capi APPEND PROPERTY RESOURCE_LOCK spooler_queues)
endif()
