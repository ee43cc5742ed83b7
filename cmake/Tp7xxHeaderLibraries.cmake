# CLI11 and nlohmann-json are header-only Debian packages under /usr/include. The cross build must
# not search the build machine's /usr/include (its C library headers would shadow MinGW's), so
# their folders are copied into the build tree and offered as one interface target. Only the
# programs use them; the library stays free of dependencies.
set(tp7xx_header_root ${CMAKE_BINARY_DIR}/third_party/include)
foreach(dir CLI nlohmann)
  if(EXISTS /usr/include/${dir})
    file(COPY /usr/include/${dir} DESTINATION ${tp7xx_header_root})
  else()
    message(WARNING "/usr/include/${dir} is missing: install libcli11-dev and nlohmann-json3-dev")
  endif()
endforeach()
add_library(tp7xx_header_libs INTERFACE)
target_include_directories(tp7xx_header_libs SYSTEM INTERFACE ${tp7xx_header_root})

# The exporter's HTTP server: Boost.Beast and Boost.Asio (libboost1.81-dev), header-only, the same
# on both systems (MinGW builds them; Windows links Winsock's ws2_32 and mswsock). The boost
# folder is offered through a link in the build tree rather than a copy (it is large), for the
# same reason as above: the cross build must not search /usr/include.
if(EXISTS /usr/include/boost/beast.hpp)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/third_party/boost)
  file(CREATE_LINK /usr/include/boost ${CMAKE_BINARY_DIR}/third_party/boost/boost SYMBOLIC)
else()
  message(FATAL_ERROR "/usr/include/boost/beast.hpp is missing: install libboost1.81-dev")
endif()
add_library(tp7xx_boost_headers INTERFACE)
target_include_directories(tp7xx_boost_headers SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/third_party/boost)
# No Boost library is linked: Boost.System's error categories are header-only too.
target_compile_definitions(tp7xx_boost_headers INTERFACE BOOST_ASIO_NO_DEPRECATED
                           BOOST_ASIO_DISABLE_BOOST_COROUTINE)
if(WIN32)
  target_link_libraries(tp7xx_boost_headers INTERFACE ws2_32 mswsock)
endif()

# The exporter's private modules (tools/exporter/web/modules: yaml-cpp, libcrypt, OpenSSL, each
# loaded only when a web configuration needs it) live in the tools package's private folder,
# which a program finds from its own folder: ../lib/<triplet>/tp7xx-tools from bin/ (the
# relative path is compiled in; dlopen's own RUNPATH search is not used, since the sanitizers'
# dlopen searches as their runtime, not as the program). In a build tree the modules are built
# where that path leads from tools/cli (tp7xx), and a link makes the same path lead there from
# the tree's other program folders (tests/, bench/).
include(GNUInstallDirs)
set(TP7XX_MODULE_DIR_NAME tp7xx-tools)
file(RELATIVE_PATH TP7XX_MODULES_FROM_BIN /prefix/${CMAKE_INSTALL_BINDIR}
     /prefix/${CMAKE_INSTALL_LIBDIR}/${TP7XX_MODULE_DIR_NAME})
get_filename_component(TP7XX_MODULE_BUILD_DIR ${CMAKE_BINARY_DIR}/tools/cli/${TP7XX_MODULES_FROM_BIN}
                       ABSOLUTE)
if(NOT WIN32)
  get_filename_component(tp7xx_module_link ${CMAKE_BINARY_DIR}/tests/${TP7XX_MODULES_FROM_BIN}
                         ABSOLUTE)
  get_filename_component(tp7xx_module_link_parent ${tp7xx_module_link} DIRECTORY)
  file(MAKE_DIRECTORY ${TP7XX_MODULE_BUILD_DIR} ${tp7xx_module_link_parent})
  if(NOT EXISTS ${tp7xx_module_link})
    file(CREATE_LINK ${TP7XX_MODULE_BUILD_DIR} ${tp7xx_module_link} SYMBOLIC)
  endif()
endif()
