# The managed gateway's tests: a C# program run under mono, once against the Linux native module
# and once against a stand-in module that raises errors that are not the library's own.
get_property(gateway_assembly GLOBAL PROPERTY TP7XX_GATEWAY_ASSEMBLY)
get_property(gateway_config GLOBAL PROPERTY TP7XX_GATEWAY_CONFIG)
get_property(gateway_mcs GLOBAL PROPERTY TP7XX_MCS)
find_program(TP7XX_MONO mono)
if(NOT gateway_assembly OR NOT TP7XX_MONO OR NOT TARGET TP7xxCommunicationNative)
  message(STATUS "managed gateway, mono or the native module missing: no managed tests")
  return()
endif()

set(managed_test_dir ${CMAKE_CURRENT_BINARY_DIR}/managed)
set(managed_fault_dir ${CMAKE_CURRENT_BINARY_DIR}/managed_faults)
# What the runtime package libtp7xx1 installs, and nothing else: the module under its SONAME.
set(managed_soname_dir ${CMAKE_CURRENT_BINARY_DIR}/managed_soname)

# The stand-in module carries the real module's name, in a folder of its own beside a copy of
# the gateway, so mono binds the gateway to it there and to the real module elsewhere. That copy
# has no config: the stand-in has no SONAME, and mono finds it by the bare name.
add_library(managed_fault_native SHARED ${CMAKE_CURRENT_SOURCE_DIR}/managed/fault_native_library.cpp)
target_link_libraries(managed_fault_native PRIVATE tp7xx_core)
target_compile_definitions(managed_fault_native PRIVATE TP7XX_NATIVE_BUILDING)
set_target_properties(managed_fault_native PROPERTIES
  OUTPUT_NAME TP7xxCommunicationNative
  LIBRARY_OUTPUT_DIRECTORY ${managed_fault_dir})

set(managed_test_sources ${CMAKE_CURRENT_SOURCE_DIR}/managed/GatewayTests.cs)
set(managed_test_program ${managed_test_dir}/GatewayTests.exe)
add_custom_command(
  OUTPUT ${managed_test_program} ${managed_test_dir}/TP7xxCommunicationLibrary.dll
         ${managed_fault_dir}/GatewayTests.exe ${managed_fault_dir}/TP7xxCommunicationLibrary.dll
  COMMAND ${CMAKE_COMMAND} -E make_directory ${managed_test_dir} ${managed_fault_dir}
  COMMAND ${gateway_mcs} -sdk:4.6.1 -target:exe -nologo -warnaserror+ -r:${gateway_assembly}
          -out:${managed_test_program} ${managed_test_sources}
  COMMAND ${CMAKE_COMMAND} -E copy ${gateway_assembly} ${gateway_config} ${managed_test_dir}/
  COMMAND ${CMAKE_COMMAND} -E copy ${gateway_assembly} ${managed_test_program} ${managed_fault_dir}/
  DEPENDS ${managed_test_sources} ${gateway_assembly} ${gateway_config} TP7xxCommunicationLibrary
  COMMENT "Building the managed gateway's tests"
  VERBATIM)
add_custom_target(managed_gateway_tests ALL
  DEPENDS ${managed_test_program} managed_fault_native TP7xxCommunicationNative)
add_custom_command(TARGET managed_gateway_tests POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${managed_soname_dir}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:TP7xxCommunicationNative>
          ${managed_soname_dir}/$<TARGET_SONAME_FILE_NAME:TP7xxCommunicationNative>)

# mono is not built with the sanitizers; their runtime has to be loaded before anything else
# when the module under test is, and the C++ runtime with it so that its throw can be
# intercepted (mono itself does not load it).
set(managed_test_environment "MONO_ENV_OPTIONS=--debug")
if(TP7XX_SANITIZE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                  OUTPUT_VARIABLE asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.so.6
                  OUTPUT_VARIABLE cxx_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
  list(APPEND managed_test_environment "LD_PRELOAD=${asan_runtime}:${cxx_runtime}"
       "ASAN_OPTIONS=detect_leaks=0:handle_segv=0:allow_user_segv_handler=1:use_sigaltstack=0")
endif()

# Against the real module, the gateway reaches a simulated printer through a real CUPS queue. The
# module's folder holds only its SONAME file, as with only libtp7xx1 installed: the gateway's
# dllmap finds it there.
add_executable(managed_gateway_harness ${CMAKE_CURRENT_SOURCE_DIR}/managed/gateway_harness.cpp)
target_link_libraries(managed_gateway_harness PRIVATE tp7xx_test_support tp7xx_sim)
add_dependencies(managed_gateway_tests managed_gateway_harness)
add_test(NAME managed_gateway
         COMMAND managed_gateway_harness ${TP7XX_MONO} GatewayTests.exe gateway
         WORKING_DIRECTORY ${managed_test_dir})
set_tests_properties(managed_gateway PROPERTIES TIMEOUT ${TP7XX_FAST_TEST_TIMEOUT}
  ENVIRONMENT "${managed_test_environment};LD_LIBRARY_PATH=${managed_soname_dir}")
add_test(NAME managed_gateway_faults COMMAND ${TP7XX_MONO} GatewayTests.exe faults
         WORKING_DIRECTORY ${managed_fault_dir})
set_tests_properties(managed_gateway_faults PROPERTIES TIMEOUT ${TP7XX_FAST_TEST_TIMEOUT}
  ENVIRONMENT "${managed_test_environment};LD_LIBRARY_PATH=${managed_fault_dir}")
