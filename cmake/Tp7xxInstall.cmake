# What `cmake --install` puts in place, in three components that become the Debian packages:
#   runtime  the shared library (libTP7xxCommunicationNative.so.1)
#   dev      the public headers, the .so link, the CMake package, tp7xx.pc
#   tools    tp7xx and tp7xx-sim with their man pages
# On Windows there are also the managed gateway (component managed) and the README; all of it
# goes into the Windows zip. The library's own install rules sit with it in native/CMakeLists.txt.
include(CMakePackageConfigHelpers)

set(TP7XX_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/TP7xx)

install(EXPORT TP7xxTargets NAMESPACE TP7xx:: DESTINATION ${TP7XX_CMAKE_PACKAGE_DIR}
        COMPONENT dev)
configure_package_config_file(${PROJECT_SOURCE_DIR}/packaging/TP7xxConfig.cmake.in
  ${CMAKE_BINARY_DIR}/packaging/TP7xxConfig.cmake INSTALL_DESTINATION ${TP7XX_CMAKE_PACKAGE_DIR})
# A program built against 1.x runs against every later 1.x: the major version is the SONAME's.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/packaging/TP7xxConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/packaging/TP7xxConfig.cmake
              ${CMAKE_BINARY_DIR}/packaging/TP7xxConfigVersion.cmake
        DESTINATION ${TP7XX_CMAKE_PACKAGE_DIR} COMPONENT dev)

if(NOT WIN32)
  # tp7xx.pc finds its prefix from its own place, like the CMake package.
  file(RELATIVE_PATH TP7XX_PC_PREFIX_FROM_PCFILEDIR
       /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
  string(REGEX REPLACE "/$" "" TP7XX_PC_PREFIX_FROM_PCFILEDIR ${TP7XX_PC_PREFIX_FROM_PCFILEDIR})
  configure_file(${PROJECT_SOURCE_DIR}/packaging/tp7xx.pc.in
                 ${CMAKE_BINARY_DIR}/packaging/tp7xx.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/tp7xx.pc
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
endif()

if(NOT WIN32)
  # The lock folder, made by root at boot (and by the package's postinst at once).
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/tp7xx-locks.tmpfiles
          DESTINATION lib/tmpfiles.d RENAME tp7xx.conf COMPONENT runtime)
endif()

foreach(program tp7xx tp7xx-sim)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  endif()
endforeach()

if(NOT WIN32 AND TARGET tp7xx)
  # tp7xx exporter as a systemd service, not enabled by default, and what a site starts from: an
  # example targets file, the alerting rules and a Prometheus configuration that loads them.
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/exporter/tp7xx-exporter.service
          DESTINATION lib/systemd/system COMPONENT tools)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/exporter/exporter-targets.example
                ${PROJECT_SOURCE_DIR}/packaging/exporter/tp7xx-alerts.yml
                ${PROJECT_SOURCE_DIR}/packaging/exporter/prometheus-example.yml
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/tp7xx-tools/examples COMPONENT tools)
endif()

# Man pages from the programs' own --help, so they say what the programs say.
find_program(TP7XX_HELP2MAN help2man)
if(NOT CMAKE_CROSSCOMPILING AND TP7XX_HELP2MAN AND TARGET tp7xx AND TARGET tp7xx-sim)
  set(man_dir ${CMAKE_BINARY_DIR}/man)
  set(man_pages "")
  foreach(page "tp7xx|talk to a QUOR TP7xx label printer"
               "tp7xx-sim|a simulated TP7xx label printer")
    string(REPLACE "|" ";" page ${page})
    list(GET page 0 program)
    list(GET page 1 name_line)
    set(extra ${PROJECT_SOURCE_DIR}/packaging/man/${program}.h2m)
    set(out ${man_dir}/${program}.1.gz)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${man_dir}
      COMMAND ${PROJECT_SOURCE_DIR}/packaging/man/make-man.sh $<TARGET_FILE:${program}>
              ${name_line} ${PROJECT_VERSION} ${extra} ${out}
      DEPENDS ${program} ${extra} ${PROJECT_SOURCE_DIR}/packaging/man/make-man.sh
      COMMENT "Writing the man page of ${program}"
      VERBATIM)
    list(APPEND man_pages ${out})
  endforeach()
  add_custom_target(tp7xx_man_pages ALL DEPENDS ${man_pages})
  install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
elseif(NOT CMAKE_CROSSCOMPILING)
  message(STATUS "help2man not found: no man pages (install help2man)")
endif()

if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION . COMPONENT docs)
endif()
