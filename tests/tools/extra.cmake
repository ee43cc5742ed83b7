# The tool's tests run the tp7xx program in-process (its library tp7xx_cli) against the
# simulator's engine and servers, and the built programs as processes.
file(GLOB tools_test_support_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tools/support/*.cpp)
tp7xx_filter_platform(tools_test_support_sources)
add_library(tools_test_support STATIC ${tools_test_support_sources})
target_include_directories(tools_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(tools_test_support PUBLIC tp7xx_cli tp7xx_sim tp7xx_capi tcp_loopback_printer
                                            tp7xx_test_support)
target_compile_definitions(tools_test_support PUBLIC TP7XX_PROGRAM="$<TARGET_FILE:tp7xx>")
add_dependencies(tools_test_support tp7xx)
if(TARGET tp7xx-sim)
  target_compile_definitions(tools_test_support PUBLIC TP7XX_SIM_PROGRAM="$<TARGET_FILE:tp7xx-sim>")
  add_dependencies(tools_test_support tp7xx-sim)
endif()
set(extra_libs tools_test_support)
# tp7xx list meets USB printers through udev, under umockdev.
if(NOT WIN32)
  tp7xx_add_udev_run(tools CliUdevTest)
endif()
