# What CPack cannot say in a Debian package, said after it has made them (CPACK_POST_BUILD_SCRIPTS)
# with dpkg-deb itself:
#  - libtp7xx1 and libtp7xx-dev are "Multi-Arch: same": their files are the same on every
#    architecture or lie in its own folder (/usr/lib/x86_64-linux-gnu), so the amd64 and the i386
#    build install side by side, as Debian's libraries do;
#  - libtp7xx1 has no postrm. CPack adds one that runs ldconfig to every package with a shared
#    library, but dpkg's ldconfig trigger (DEBIAN/triggers) does that job, and a package with a
#    postrm (or conffiles) stays listed in state rc after dpkg -r until it is purged.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(tree ${deb}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb --raw-extract ${deb} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  file(STRINGS ${tree}/DEBIAN/control package REGEX "^Package: ")
  string(REPLACE "Package: " "" package "${package}")
  if(package IN_LIST CPACK_TP7XX_DEBIAN_MULTIARCH_SAME)
    # CPack ends the paragraph with an empty line, which would start a second one.
    file(READ ${tree}/DEBIAN/control control)
    string(REGEX REPLACE "[ \n]+$" "\n" control "${control}")
    file(WRITE ${tree}/DEBIAN/control "${control}Multi-Arch: same\n")
  endif()
  if(package IN_LIST CPACK_TP7XX_DEBIAN_WITHOUT_POSTRM)
    file(REMOVE ${tree}/DEBIAN/postrm)
  endif()
  execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip --build ${tree} ${deb}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
