# The routing's tests drive the simulator, and on Windows they load the native module the way a
# host does, so they need its path and need it built first.
set(extra_libs tp7xx_sim)
if(TARGET TP7xxCommunicationNative)
  add_library(native_module_path INTERFACE)
  target_compile_definitions(native_module_path INTERFACE
    TP7XX_NATIVE_MODULE_PATH="$<TARGET_FILE:TP7xxCommunicationNative>")
  list(APPEND extra_libs native_module_path)
  cmake_language(DEFER CALL add_dependencies native_tests TP7xxCommunicationNative)
endif()
