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
