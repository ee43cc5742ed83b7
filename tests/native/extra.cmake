# The routing's tests drive the simulator, and they load the native module the way a host does,
# so they need its path and need it built first. Their helpers (the module loader, the spooler's
# test queues) are built for the platform.
file(GLOB native_test_support_sources CONFIGURE_DEPENDS
     ${CMAKE_CURRENT_SOURCE_DIR}/native/native_module*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/native/test_queue*.cpp)
list(FILTER native_test_support_sources EXCLUDE REGEX "_test\\.cpp$")
tp7xx_filter_platform(native_test_support_sources)
add_library(native_test_support STATIC ${native_test_support_sources})
target_link_libraries(native_test_support PUBLIC tp7xx_test_support ${CMAKE_DL_LIBS})
set(extra_libs tp7xx_sim native_test_support)
if(TARGET TP7xxCommunicationNative)
  add_library(native_module_path INTERFACE)
  target_compile_definitions(native_module_path INTERFACE
    TP7XX_NATIVE_MODULE_PATH="$<TARGET_FILE:TP7xxCommunicationNative>")
  list(APPEND extra_libs native_module_path)
  cmake_language(DEFER CALL add_dependencies native_tests TP7xxCommunicationNative)
endif()
# The USB route's Linux tests find their printers through udev, under umockdev.
if(NOT WIN32)
  tp7xx_add_udev_run(native UdevRouteTest)
endif()
