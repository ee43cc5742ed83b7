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

# The exporter's HTTP server: cpp-httplib. Debian ships it compiled (libcpp-httplib-dev: a header
# of declarations and libcpp-httplib.so, built with OpenSSL, zlib and brotli, whose flags its
# pkg-config file carries), so the Linux build links the system's library. Debian has neither a
# Windows build of it nor its complete source in a binary package, so the Windows build has no
# HTTP server (tools/exporter/http_server_win32.cpp says so at run time).
if(NOT WIN32)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(CPP_HTTPLIB IMPORTED_TARGET cpp-httplib)
  if(CPP_HTTPLIB_FOUND)
    add_library(tp7xx_http_server_lib INTERFACE)
    target_link_libraries(tp7xx_http_server_lib INTERFACE PkgConfig::CPP_HTTPLIB)
  else()
    message(FATAL_ERROR "cpp-httplib is missing: install libcpp-httplib-dev")
  endif()
endif()
