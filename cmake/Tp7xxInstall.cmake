# What `cmake --install` puts in place, in three components that become the Debian packages:
#   runtime  the shared library (libTP7xxCommunicationNative.so.1), the lock folder's tmpfiles.d
#   dev      the public headers, the .so link, the CMake package, tp7xx.pc, tp7xx(3)
#   tools    tp7xx and tp7xx-sim, tp7xx(1) and tp7xx-sim(1), their bash completion, the notices
#            of the libraries the programs compile in, and the exporter's systemd unit (not
#            enabled) with its examples (packaging/exporter/)
# Each Debian package also gets its copyright, changelogs and lintian overrides
# (tp7xx_debian_docs below). On Windows there are also the managed gateway (component managed)
# and the documents (docs: README.md, LICENSE.txt, NEWS.md, the reference pages as text in doc/);
# all of it goes into the Windows zip. The library's own install rules sit with it in
# native/CMakeLists.txt.
include(CMakePackageConfigHelpers)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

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
  # tp7xx.pc names the prefix the install goes to, written by the install itself
  # (cmake/Tp7xxPkgConfig.cmake), so that its paths are plain ones: -I/usr/include/tp7xx, never
  # a path through the .pc file's own folder and back.
  set(TP7XX_PC_PREFIX "@TP7XX_PC_PREFIX@")
  set(TP7XX_PC_LIBDIR "@TP7XX_PC_LIBDIR@")
  set(TP7XX_PC_INCLUDEDIR "@TP7XX_PC_INCLUDEDIR@")
  configure_file(${PROJECT_SOURCE_DIR}/packaging/tp7xx.pc.in
                 ${CMAKE_BINARY_DIR}/packaging/tp7xx.pc.in @ONLY)
  install(CODE "
    set(TP7XX_PC_TEMPLATE \"${CMAKE_BINARY_DIR}/packaging/tp7xx.pc.in\")
    set(TP7XX_PC_OUTPUT \"${CMAKE_BINARY_DIR}/packaging/installed/tp7xx.pc\")
    set(TP7XX_PC_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
    set(TP7XX_PC_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/Tp7xxPkgConfig.cmake\")"
    COMPONENT dev)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/installed/tp7xx.pc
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

# NEWS.md says when this version was released (and refuses a version it has no entry for).
execute_process(
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/packaging/news.py
          ${PROJECT_SOURCE_DIR}/NEWS.md ${PROJECT_VERSION} date
  OUTPUT_VARIABLE TP7XX_RELEASE_DATE OUTPUT_STRIP_TRAILING_WHITESPACE
  ERROR_VARIABLE news_error RESULT_VARIABLE news_result)
if(NOT news_result EQUAL 0)
  message(FATAL_ERROR "${news_error}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/NEWS.md
             ${PROJECT_SOURCE_DIR}/packaging/news.py)

# The reference pages, written by hand (packaging/man/*.in) with the version and its date filled
# in: gzipped for the man folders of the Debian packages, as plain text for the Windows zip.
set(TP7XX_VERSION ${PROJECT_VERSION})
set(man_dir ${CMAKE_BINARY_DIR}/man)
set(man_outputs "")
foreach(page tp7xx.1 tp7xx-sim.1 tp7xx.3)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/man/${page}.in ${man_dir}/${page} @ONLY)
  if(WIN32)
    set(out ${man_dir}/${page}.txt)
    add_custom_command(OUTPUT ${out}
      COMMAND groff -man -Tascii -rLL=78n -rcR=1 -P-cbou ${man_dir}/${page} > ${out}
      DEPENDS ${man_dir}/${page}
      COMMENT "Writing the reference page ${page} as text")
  else()
    set(out ${man_dir}/${page}.gz)
    add_custom_command(OUTPUT ${out}
      COMMAND gzip -9n < ${man_dir}/${page} > ${out}
      DEPENDS ${man_dir}/${page}
      COMMENT "Compressing the reference page ${page}")
  endif()
  list(APPEND man_outputs ${out})
endforeach()
add_custom_target(tp7xx_reference_pages ALL DEPENDS ${man_outputs})
if(WIN32)
  install(FILES ${man_outputs} DESTINATION doc COMPONENT docs)
else()
  install(FILES ${man_dir}/tp7xx.1.gz ${man_dir}/tp7xx-sim.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
  install(FILES ${man_dir}/tp7xx.3.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT dev)
  # A link page per function of the C API, made from the headers (packaging/man/link_pages.py),
  # so that `man tp7xx_open_host` opens tp7xx(3).
  set(link_pages ${man_dir}/links)
  set(c_headers ${PROJECT_SOURCE_DIR}/native/export/tp7xx.h
                ${PROJECT_SOURCE_DIR}/native/export/tp7xx_native.h)
  add_custom_command(OUTPUT ${link_pages}.stamp
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/packaging/man/link_pages.py write
            ${link_pages} ${c_headers}
    COMMAND ${CMAKE_COMMAND} -E touch ${link_pages}.stamp
    DEPENDS ${c_headers} ${PROJECT_SOURCE_DIR}/packaging/man/link_pages.py
            ${PROJECT_SOURCE_DIR}/packaging/man/check_pages.py
    COMMENT "Writing a reference page link per C API function"
    VERBATIM)
  add_custom_target(tp7xx_reference_page_links ALL DEPENDS ${link_pages}.stamp)
  install(DIRECTORY ${link_pages}/ DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT dev)

  # One completion for both programs; bash-completion loads a command's file by its name.
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/completion/tp7xx
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT tools)
  file(CREATE_LINK tp7xx ${CMAKE_BINARY_DIR}/packaging/tp7xx-sim SYMBOLIC)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/tp7xx-sim
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT tools)

endif()

# The notices of other projects' code inside the binaries, from the Debian packages that code
# came from: the header-only libraries the programs compile in (tools/, cmake/Tp7xxHeaderLibraries),
# and on Windows, where modules and programs are linked statically, the MinGW-w64 runtime and
# GCC's runtime libraries. A library the programs start to compile in joins the list.
set(TP7XX_EMBEDDED_DEBIAN_PACKAGES libcli11-dev nlohmann-json3-dev)
if(WIN32)
  list(APPEND TP7XX_EMBEDDED_DEBIAN_PACKAGES mingw-w64-x86-64-dev g++-mingw-w64-x86-64-posix)
endif()
set(notices ${CMAKE_BINARY_DIR}/packaging/THIRD-PARTY-NOTICES.txt)
add_custom_command(OUTPUT ${notices} ${notices}.gz
  COMMAND ${PROJECT_SOURCE_DIR}/packaging/third-party/notices.sh ${notices}
          ${TP7XX_EMBEDDED_DEBIAN_PACKAGES}
  COMMAND gzip -9nkf ${notices}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/third-party/notices.sh
  COMMENT "Writing the third-party notices"
  VERBATIM)
add_custom_target(tp7xx_third_party_notices ALL DEPENDS ${notices})
if(WIN32)
  install(FILES ${notices} DESTINATION . COMPONENT docs)
else()
  install(FILES ${notices}.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tp7xx-tools
          RENAME THIRD-PARTY-NOTICES.gz COMPONENT tools EXCLUDE_FROM_ALL)
endif()

# The documentation every Debian package carries in /usr/share/doc/PACKAGE (its copyright and
# both changelogs) and its lintian overrides, written by packaging/debian/package-docs.sh from
# LICENSE, NEWS.md and packaging/debian/lintian-overrides.
function(tp7xx_debian_docs component package)
  set(root ${CMAKE_BINARY_DIR}/packaging/debian-docs/${package})
  set(stamp ${root}.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${root}
    COMMAND ${PROJECT_SOURCE_DIR}/packaging/debian/package-docs.sh ${package} ${PROJECT_VERSION}
            ${TP7XX_DEBIAN_REVISION} ${TP7XX_PACKAGE_CONTACT} ${TP7XX_REPOSITORY_URL} ${root}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/NEWS.md
            ${PROJECT_SOURCE_DIR}/packaging/news.py
            ${PROJECT_SOURCE_DIR}/packaging/debian/package-docs.sh
            ${PROJECT_SOURCE_DIR}/packaging/debian/copyright.in
            ${PROJECT_SOURCE_DIR}/packaging/debian/lintian-overrides
    COMMENT "Writing the copyright, changelogs and lintian overrides of ${package}"
    VERBATIM)
  add_custom_target(tp7xx_debian_docs_${component} ALL DEPENDS ${stamp})
  # Only the packages' installs take them (cpack installs component by component); a plain
  # `cmake --install` into /usr/local leaves Debian's documentation and lintian's files out.
  install(DIRECTORY ${root}/usr/share/ DESTINATION ${CMAKE_INSTALL_DATADIR} COMPONENT ${component}
          EXCLUDE_FROM_ALL)
endfunction()

if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/NEWS.md
          DESTINATION . COMPONENT docs)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt COMPONENT docs)
endif()

# The reference pages and the completion are checked against the headers and the built programs,
# so that a new function, subcommand or option without its entry fails the tests.
if(TP7XX_TESTS AND NOT CMAKE_CROSSCOMPILING AND TARGET tp7xx AND TARGET tp7xx-sim)
  set(pages ${PROJECT_SOURCE_DIR}/packaging/man)
  add_test(NAME reference_page_c_api
           COMMAND ${Python3_EXECUTABLE} ${pages}/check_pages.py c-api ${pages}/tp7xx.3.in
                   ${PROJECT_SOURCE_DIR}/native/export/tp7xx.h
                   ${PROJECT_SOURCE_DIR}/native/export/tp7xx_native.h)
  add_test(NAME reference_page_tool
           COMMAND ${Python3_EXECUTABLE} ${pages}/check_pages.py tool ${pages}/tp7xx.1.in
                   $<TARGET_FILE:tp7xx>)
  add_test(NAME reference_page_simulator
           COMMAND ${Python3_EXECUTABLE} ${pages}/check_pages.py simulator ${pages}/tp7xx-sim.1.in
                   $<TARGET_FILE:tp7xx-sim>)
  add_test(NAME reference_pages_format
           COMMAND ${Python3_EXECUTABLE} ${pages}/check_pages.py render ${pages}/tp7xx.1.in
                   ${pages}/tp7xx-sim.1.in ${pages}/tp7xx.3.in)
  # The scripts that set pipefail hold no pipe whose writer a reader that stops early can kill.
  add_test(NAME shell_script_pipes
           COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/packaging/check/check_pipes.py
                   ${PROJECT_SOURCE_DIR})
  add_test(NAME bash_completion
           COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/packaging/completion/check_completion.py
                   ${PROJECT_SOURCE_DIR}/packaging/completion/tp7xx $<TARGET_FILE:tp7xx>
                   $<TARGET_FILE:tp7xx-sim>)
endif()
