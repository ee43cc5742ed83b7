# cmake -DPROGRAM=FILE -P Tp7xxCheckOneCxxRuntime.cmake: fails when a program linked with its own
# C++ runtime (-static-libstdc++) also loads the shared one through a library it links, which
# would put two C++ runtimes into one process (tools/cli/CMakeLists.txt says why it is linked so).
execute_process(COMMAND ldd ${PROGRAM} OUTPUT_VARIABLE libraries RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ldd ${PROGRAM} failed")
endif()
if(libraries MATCHES "libstdc\\+\\+\\.so")
  message(FATAL_ERROR "${PROGRAM} carries its own libstdc++ and loads the shared one too; a "
          "library it links is written in C++:\n${libraries}")
endif()
