# The packages, each built from the release tree of its platform, all written to TP7XX_DIST_DIR:
#   Linux    cpack: libtp7xx1, libtp7xx-dev and tp7xx-tools (.deb)
#   Windows  cpack: the zip (the modules, the managed gateway, the headers, the tools, the README);
#            the target nuget: the NuGet package
# Every package carries the project's one version.
set(CPACK_PACKAGE_NAME tp7xx)
set(CPACK_PACKAGE_VENDOR QUOR)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(TP7XX_PACKAGE_CONTACT "TP7xx library team <tp7xx@quor.invalid>"
    CACHE STRING "Maintainer named in the Debian packages")
set(CPACK_PACKAGE_CONTACT ${TP7XX_PACKAGE_CONTACT})
set(CPACK_OUTPUT_FILE_PREFIX ${TP7XX_DIST_DIR})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/cpack)
set(CPACK_STRIP_FILES ON)

if(WIN32)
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
  # Dependencies on the system's libraries come from what the binaries link.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # A shlibs file, so that packages built against the library depend on libtp7xx1.
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
  # The headers and the .so link belong to exactly this build of the library.
  set(CPACK_COMPONENT_DEV_DEPENDS runtime)

  # The runtime package is named after the SONAME's major version, as Debian names libraries.
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libtp7xx${PROJECT_VERSION_MAJOR})
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
  # Its postinst runs ldconfig and makes the lock folder root's own (tmpfiles.d does at boot).
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/debian/runtime/postinst)
  set(CPACK_DEBIAN_DEV_PACKAGE_NAME libtp7xx-dev)
  set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME tp7xx-tools)
  set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
  # Each package's synopsis is the first line of its description.
  foreach(component runtime dev tools)
    string(TOUPPER ${component} upper)
    file(READ ${PROJECT_SOURCE_DIR}/packaging/debian/${component}.description description)
    string(STRIP "${description}" description)
    set(CPACK_DEBIAN_${upper}_DESCRIPTION "${description}")
  endforeach()
endif()
include(CPack)

# The NuGet package: the managed gateway (lib/net461, with its XML documentation), the native
# module (runtimes/win-x64/native) and the targets file that copies the module next to the
# host's output (build/net461).
find_program(TP7XX_NUGET nuget)
if(WIN32 AND TP7XX_NUGET AND TARGET TP7xxCommunicationLibrary)
  set(nuget_id QUOR.TP7xxCommunicationLibrary)
  # nuget pack takes the files from one base folder, so they are gathered there first.
  set(nuget_stage ${CMAKE_BINARY_DIR}/nuget)
  # The package's manifest, written under the name nuget pack expects.
  configure_file(${PROJECT_SOURCE_DIR}/packaging/nuget/package-manifest.xml.in
                 ${nuget_stage}/${nuget_id}.nuspec @ONLY)
  add_custom_target(nuget
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_BINARY_DIR}/managed/TP7xxCommunicationLibrary.dll
            ${PROJECT_BINARY_DIR}/managed/TP7xxCommunicationLibrary.xml
            ${PROJECT_BINARY_DIR}/managed/TP7xxCommunicationLibrary.dll.config
            $<TARGET_FILE:TP7xxCommunicationNative>
            ${PROJECT_SOURCE_DIR}/packaging/nuget/${nuget_id}.targets ${nuget_stage}
    COMMAND ${CMAKE_STRIP} --strip-unneeded ${nuget_stage}/TP7xxCommunicationNative.dll
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TP7XX_DIST_DIR}
    COMMAND ${TP7XX_NUGET} pack ${nuget_stage}/${nuget_id}.nuspec -BasePath ${nuget_stage}
            -OutputDirectory ${TP7XX_DIST_DIR} -NoPackageAnalysis -NonInteractive
    COMMENT "Packing ${nuget_id}.${PROJECT_VERSION}.nupkg"
    VERBATIM)
  add_dependencies(nuget TP7xxCommunicationNative TP7xxCommunicationLibrary)
endif()
