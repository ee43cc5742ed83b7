# Strips the ELF files staged for the Debian packages as debhelper's dh_strip strips a package's
# files (CPACK_PRE_BUILD_SCRIPTS, after the install and before the packages are made, so that
# their md5sums, shlibs and symbols are those of the stripped files):
#   shared libraries (*.so, *.so.N...)  strip --remove-section=.comment --remove-section=.note
#                                       --strip-unneeded
#   executables                         strip --remove-section=.comment --remove-section=.note
# which removes the debug information of the -g build and the compiler's .comment and .note
# sections that lintian calls unneeded (binary-has-unneeded-section), and keeps what the dynamic
# linker needs, the build ID among it.
set(strip ${CPACK_TP7XX_STRIP})
if(NOT strip)
  message(FATAL_ERROR "strip.cmake: CPACK_TP7XX_STRIP names no strip program")
endif()
file(GLOB_RECURSE staged LIST_DIRECTORIES false ${CPACK_TEMPORARY_DIRECTORY}/*)
set(count 0)
foreach(file IN LISTS staged)
  if(IS_SYMLINK ${file})
    continue()
  endif()
  file(READ ${file} magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46")
    continue()
  endif()
  get_filename_component(name ${file} NAME)
  if(name MATCHES "\\.so(\\.[0-9]+)*$")
    set(options --remove-section=.comment --remove-section=.note --strip-unneeded)
  else()
    set(options --remove-section=.comment --remove-section=.note)
  endif()
  execute_process(COMMAND ${strip} ${options} ${file} COMMAND_ERROR_IS_FATAL ANY)
  math(EXPR count "${count} + 1")
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "strip.cmake: no ELF file under ${CPACK_TEMPORARY_DIRECTORY}")
endif()
message(STATUS "Stripped ${count} ELF files as dh_strip does")
