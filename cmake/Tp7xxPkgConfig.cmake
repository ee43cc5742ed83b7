# Writes tp7xx.pc for the prefix the install goes to (cmake --install --prefix, or /usr in the
# Debian packages), run by the install itself: the paths are that prefix's, made normal (no
# "//", "/./" or "lib/../"), as pkg-config prints them into compiler command lines.
#   TP7XX_PC_TEMPLATE  tp7xx.pc.in with the version filled in
#   TP7XX_PC_OUTPUT    where to write it before it is installed
#   TP7XX_PC_LIBDIR, TP7XX_PC_INCLUDEDIR  GNUInstallDirs' folders (relative or absolute)
cmake_path(SET prefix NORMALIZE "${CMAKE_INSTALL_PREFIX}")
# "/" becomes "", so that ${prefix}/lib reads "/lib".
string(REGEX REPLACE "/$" "" prefix "${prefix}")
foreach(kind LIBDIR INCLUDEDIR)
  set(folder "${TP7XX_PC_${kind}}")
  if(IS_ABSOLUTE "${folder}")
    cmake_path(SET folder NORMALIZE "${folder}")
  else()
    cmake_path(SET folder NORMALIZE "/${folder}")
    set(folder "\${prefix}${folder}")
  endif()
  string(REGEX REPLACE "(.)/$" "\\1" folder "${folder}")
  set(TP7XX_PC_${kind} "${folder}")
endforeach()
set(TP7XX_PC_PREFIX "${prefix}")
configure_file("${TP7XX_PC_TEMPLATE}" "${TP7XX_PC_OUTPUT}" @ONLY)
