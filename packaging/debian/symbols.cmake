# Writes libtp7xx1's symbols file (DEBIAN/symbols) from the library staged for the package
# (CPACK_PRE_BUILD_SCRIPTS) and packaging/debian/runtime/symbols, which names every exported
# function with the version that brought it: a package built against the library then depends
# on the oldest libtp7xx1 that has every function it calls. dpkg-gensymbols fails here, and
# with it the package, when a function of that list is no longer exported: programs built
# against an earlier 1.x would stop running. A function that is new is added with this
# version (the test debian_symbols asks for its line in the list).
file(GLOB_RECURSE libraries LIST_DIRECTORIES false
     ${CPACK_TEMPORARY_DIRECTORY}/*/lib${CPACK_TP7XX_LIBRARY_NAME}.so.*.*.*)
list(LENGTH libraries found)
if(NOT found EQUAL 1)
  message(FATAL_ERROR "symbols.cmake: not one staged library lib${CPACK_TP7XX_LIBRARY_NAME}.so.X.Y.Z "
                      "under ${CPACK_TEMPORARY_DIRECTORY}: ${libraries}")
endif()
get_filename_component(folder ${CPACK_TP7XX_SYMBOLS_FILE} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
execute_process(
  COMMAND ${CPACK_TP7XX_DPKG_GENSYMBOLS} -p${CPACK_DEBIAN_RUNTIME_PACKAGE_NAME}
          -v${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE} -e${libraries}
          -I${CPACK_TP7XX_SYMBOLS_REFERENCE} -O${CPACK_TP7XX_SYMBOLS_FILE} -c1
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "symbols.cmake: dpkg-gensymbols failed; above it says which function of "
                      "${CPACK_TP7XX_SYMBOLS_REFERENCE} the library no longer exports")
endif()
