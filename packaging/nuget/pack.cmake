# Packs the NuGet package while cpack makes the Windows zip (CPACK_PRE_BUILD_SCRIPTS): the files
# come from the zip's staging folder, so the package's native module is the zip's, stripped once.
# Debian's nuget packs from a manifest without the elements it does not know; the package's own
# manifest is then replaced by the full one (licence expression, repository, readme).
set(stage ${CPACK_TP7XX_NUGET_STAGE})
set(id ${CPACK_TP7XX_NUGET_ID})
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage})
foreach(file bin/TP7xxCommunicationNative.dll bin/TP7xxCommunicationLibrary.dll
             bin/TP7xxCommunicationLibrary.dll.config
             bin/TP7xxCommunicationLibrary.xml LICENSE.txt NEWS.md THIRD-PARTY-NOTICES.txt)
  if(NOT EXISTS ${CPACK_TEMPORARY_DIRECTORY}/${file})
    message(FATAL_ERROR "pack.cmake: the zip's files lack ${file}")
  endif()
  file(COPY ${CPACK_TEMPORARY_DIRECTORY}/${file} DESTINATION ${stage})
endforeach()
file(COPY ${CPACK_TP7XX_NUGET_SOURCES}/${id}.targets ${CPACK_TP7XX_NUGET_SOURCES}/README.md
     ${CPACK_TP7XX_NUGET_MANIFESTS}/packing/${id}.nuspec DESTINATION ${stage})
file(MAKE_DIRECTORY ${CPACK_TP7XX_DIST_DIR})
execute_process(
  COMMAND ${CPACK_TP7XX_NUGET} pack ${stage}/${id}.nuspec -BasePath ${stage}
          -OutputDirectory ${CPACK_TP7XX_DIST_DIR} -NoPackageAnalysis -NonInteractive
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
set(package ${CPACK_TP7XX_DIST_DIR}/${id}.${CPACK_PACKAGE_VERSION}.nupkg)
execute_process(
  COMMAND zip -q ${package} ${id}.nuspec
  WORKING_DIRECTORY ${CPACK_TP7XX_NUGET_MANIFESTS}/full COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "NuGet package: ${package}")
