# The packages, each built from the release tree of its platform, all written to TP7XX_DIST_DIR:
#   Linux    cpack: libtp7xx1, libtp7xx-dev and tp7xx-tools (.deb)
#   Windows  cpack: the zip (the modules, the managed gateway, the headers, the tools, the
#            documents) and, from the same staged files, the NuGet package
# Every package carries the project's one version, the licence and the changes (NEWS.md).
set(CPACK_PACKAGE_NAME tp7xx)
set(CPACK_PACKAGE_VENDOR QUOR)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(TP7XX_PACKAGE_CONTACT "TP7xx library team <tp7xx@quor.invalid>"
    CACHE STRING "Maintainer named in the Debian packages")
set(TP7XX_PROJECT_URL "https://quor.invalid/tp7xx" CACHE STRING
    "The project's home page, named by the NuGet package")
set(TP7XX_REPOSITORY_URL "https://quor.invalid/tp7xx.git" CACHE STRING
    "The project's git repository, named by the NuGet package and the Debian copyright files")
# The Debian packages' own revision of the project's version (1.1.0-1): a package rebuilt with
# changes of its packaging only counts it up.
set(TP7XX_DEBIAN_REVISION 1 CACHE STRING "Debian revision of the packages")
set(CPACK_PACKAGE_CONTACT ${TP7XX_PACKAGE_CONTACT})
set(CPACK_OUTPUT_FILE_PREFIX ${TP7XX_DIST_DIR})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/cpack)

if(WIN32)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME tp7xx-${PROJECT_VERSION}-win-x64)
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "QUOR TP7xx label printer communication library")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_COMPONENTS_ALL runtime dev tools managed docs)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL runtime dev tools)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_RELEASE ${TP7XX_DEBIAN_REVISION})
  # Dependencies on the system's libraries come from what the binaries link. libcups and libudev
  # are loaded by their SONAMEs when a route first needs them (lcl/discovery/cups_library.h,
  # udev_library.h), never linked, so dpkg-shlibdeps cannot see them: the library and the tools
  # name them here, each with the version its symbols file gives the newest function they call
  # (httpConnect2, 1.7; libudev's, 183).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(TP7XX_DEBIAN_LOADED_DEPENDS "libcups2 (>= 1.7.0), libudev1 (>= 183)")
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS ${TP7XX_DEBIAN_LOADED_DEPENDS})
  set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS ${TP7XX_DEBIAN_LOADED_DEPENDS})
  # A shlibs file, so that packages built against the library depend on libtp7xx1.
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
  # The headers and the .so link belong to exactly this build of the library.
  set(CPACK_COMPONENT_DEV_DEPENDS runtime)
  # The tools share the machine's lock folder with every other program only when libtp7xx1's
  # tmpfiles entry has made it (/run/tp7xx-locks): without it, the exporter's service would take
  # its turns on a folder of its own.
  set(CPACK_COMPONENT_TOOLS_DEPENDS runtime)
  # Debian keeps a library in the multiarch folder (/usr/lib/x86_64-linux-gnu); ./run package
  # configures the release tree so.
  if(CMAKE_LIBRARY_ARCHITECTURE AND NOT CMAKE_INSTALL_LIBDIR STREQUAL "lib/${CMAKE_LIBRARY_ARCHITECTURE}")
    message(STATUS "The Debian packages would put the library into /usr/${CMAKE_INSTALL_LIBDIR}; "
            "Debian's folder is lib/${CMAKE_LIBRARY_ARCHITECTURE} "
            "(-DCMAKE_INSTALL_LIBDIR=lib/${CMAKE_LIBRARY_ARCHITECTURE}, as ./run package does)")
  endif()

  # The runtime package is named after the SONAME's major version, as Debian names libraries.
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libtp7xx${PROJECT_VERSION_MAJOR})
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
  # Its postinst makes the lock folder root's own (tmpfiles.d does at boot); the linker cache is
  # updated by dpkg's ldconfig trigger (triggers). finish.cmake takes out the postrm CPack adds,
  # so that dpkg -r removes the package entirely instead of leaving it in state rc, and marks the
  # library packages Multi-Arch: same, which CPack has no setting for.
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
      ${PROJECT_SOURCE_DIR}/packaging/debian/runtime/postinst
      ${PROJECT_SOURCE_DIR}/packaging/debian/runtime/triggers)
  # Before the packages are made from the staged files: every ELF file stripped as dh_strip
  # strips it, then libtp7xx1's symbols file, which fails the package when an exported function
  # of packaging/debian/runtime/symbols went missing.
  set(CPACK_STRIP_FILES OFF)
  set(CPACK_TP7XX_STRIP ${CMAKE_STRIP})
  find_program(TP7XX_DPKG_GENSYMBOLS dpkg-gensymbols REQUIRED)
  set(CPACK_TP7XX_DPKG_GENSYMBOLS ${TP7XX_DPKG_GENSYMBOLS})
  set(CPACK_TP7XX_LIBRARY_NAME TP7xxCommunicationNative)
  set(CPACK_TP7XX_SYMBOLS_REFERENCE ${PROJECT_SOURCE_DIR}/packaging/debian/runtime/symbols)
  set(CPACK_TP7XX_SYMBOLS_FILE ${CMAKE_BINARY_DIR}/packaging/debian/symbols)
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/debian/strip.cmake
      ${PROJECT_SOURCE_DIR}/packaging/debian/symbols.cmake)
  list(APPEND CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${CPACK_TP7XX_SYMBOLS_FILE})
  set(CPACK_TP7XX_DEBIAN_WITHOUT_POSTRM libtp7xx${PROJECT_VERSION_MAJOR})
  set(CPACK_TP7XX_DEBIAN_MULTIARCH_SAME libtp7xx${PROJECT_VERSION_MAJOR} libtp7xx-dev)
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/debian/finish.cmake)
  set(CPACK_DEBIAN_DEV_PACKAGE_NAME libtp7xx-dev)
  set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME tp7xx-tools)
  set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
  # The exporter's service stops when the package goes and restarts after an upgrade.
  set(CPACK_DEBIAN_TOOLS_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/debian/tools/postinst
      ${PROJECT_SOURCE_DIR}/packaging/debian/tools/prerm)
  # Each package's synopsis is the first line of its description.
  foreach(component runtime dev tools)
    string(TOUPPER ${component} upper)
    file(READ ${PROJECT_SOURCE_DIR}/packaging/debian/${component}.description description)
    string(STRIP "${description}" description)
    set(CPACK_DEBIAN_${upper}_DESCRIPTION "${description}")
    tp7xx_debian_docs(${component} ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  endforeach()
endif()

# The NuGet package: the managed gateway (lib/net461, with its XML documentation), the native
# module (runtimes/win-x64/native), the targets file that copies the module next to the host's
# output (build/net461), and its documents. It is packed while cpack makes the zip, from the
# files staged for the zip, so both carry the same stripped module byte for byte.
find_program(TP7XX_NUGET nuget)
if(WIN32 AND TP7XX_NUGET AND TARGET TP7xxCommunicationLibrary)
  set(nuget_id QUOR.TP7xxCommunicationLibrary)
  execute_process(
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/packaging/news.py
            ${PROJECT_SOURCE_DIR}/NEWS.md ${PROJECT_VERSION} release-notes
    OUTPUT_VARIABLE TP7XX_RELEASE_NOTES OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  # One by one, & first: an entity's own ';' would end a CMake list item.
  string(REPLACE "&" "&amp;" TP7XX_RELEASE_NOTES "${TP7XX_RELEASE_NOTES}")
  string(REPLACE "<" "&lt;" TP7XX_RELEASE_NOTES "${TP7XX_RELEASE_NOTES}")
  string(REPLACE ">" "&gt;" TP7XX_RELEASE_NOTES "${TP7XX_RELEASE_NOTES}")
  set(manifests ${CMAKE_BINARY_DIR}/packaging/nuget)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/nuget/package-manifest.xml.in
                 ${manifests}/full/${nuget_id}.nuspec @ONLY)
  # Debian's nuget (2.8) refuses the elements newer clients read (licence expression,
  # repository, readme): it packs from a manifest without them, and the package then gets the
  # full one (pack.cmake).
  file(READ ${manifests}/full/${nuget_id}.nuspec manifest)
  string(REGEX REPLACE "[ ]*<(license|repository|readme)[ >][^\n]*\n" "" manifest "${manifest}")
  file(WRITE ${manifests}/packing/${nuget_id}.nuspec "${manifest}")

  set(CPACK_TP7XX_NUGET ${TP7XX_NUGET})
  set(CPACK_TP7XX_NUGET_ID ${nuget_id})
  set(CPACK_TP7XX_NUGET_MANIFESTS ${manifests})
  set(CPACK_TP7XX_NUGET_SOURCES ${PROJECT_SOURCE_DIR}/packaging/nuget)
  set(CPACK_TP7XX_NUGET_STAGE ${CMAKE_BINARY_DIR}/nuget)
  set(CPACK_TP7XX_DIST_DIR ${TP7XX_DIST_DIR})
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/nuget/pack.cmake)
endif()
include(CPack)

# The exported functions against packaging/debian/runtime/symbols in every Linux test build: a
# function gone (programs built against an earlier 1.x would stop running) or one without its
# line there (packages built against it would depend on too old a libtp7xx1) fails the test;
# dpkg-gensymbols shows the difference.
if(TP7XX_TESTS AND NOT WIN32 AND TARGET TP7xxCommunicationNative)
  find_program(TP7XX_DPKG_GENSYMBOLS dpkg-gensymbols REQUIRED)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging/debian)
  add_test(NAME debian_symbols
           COMMAND ${TP7XX_DPKG_GENSYMBOLS} -plibtp7xx${PROJECT_VERSION_MAJOR}
                   -v${PROJECT_VERSION}-${TP7XX_DEBIAN_REVISION}
                   -e$<TARGET_FILE:TP7xxCommunicationNative>
                   -I${PROJECT_SOURCE_DIR}/packaging/debian/runtime/symbols
                   -O${CMAKE_BINARY_DIR}/packaging/debian/symbols.test -c2)
endif()
