# The Linux release build is what the Debian packages ship, so it is compiled as Debian compiles
# its packages: with the flags dpkg-buildflags gives when every hardening feature is on
# (DEB_BUILD_MAINT_OPTIONS=hardening=+all). On Debian 12 for amd64 they are
#   CPPFLAGS  -Wdate-time -D_FORTIFY_SOURCE=2
#   CFLAGS, CXXFLAGS  -g -ffile-prefix-map=SOURCE=. -fstack-protector-strong -Wformat
#             -Werror=format-security
#   LDFLAGS   -Wl,-z,relro -Wl,-z,now        (RELRO with BIND_NOW)
# and PIE, which Debian's compiler builds by default and which is asked for here all the same.
# The optimisation stays the build type's (-O3 -DNDEBUG for Release, what the benchmarks have
# always measured): Debian's -O2 is left out of CFLAGS and CXXFLAGS. -g gives the debug
# information that the packages strip as dh_strip does (packaging/debian/strip.cmake).
# BIND_NOW resolves every symbol of every library a program loads when it starts, so start-up
# measurements (./run bench) measure this build, the one that ships.
# The linux-release preset turns it on; the test, fuzz and Windows builds keep their own flags.
option(TP7XX_DEBIAN_BUILDFLAGS
       "Compile with Debian's build flags, every hardening feature on (dpkg-buildflags)" OFF)
if(NOT TP7XX_DEBIAN_BUILDFLAGS)
  return()
endif()
if(WIN32 OR TP7XX_SANITIZE OR TP7XX_FUZZ)
  message(FATAL_ERROR "TP7XX_DEBIAN_BUILDFLAGS is for the Linux release build (no sanitizers, no "
                      "fuzzing, not the Windows cross build)")
endif()
find_program(TP7XX_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)

# The build's own DEB_BUILD_OPTIONS (noopt, nocheck, ...) still count, as in a package build.
set(ENV{DEB_BUILD_MAINT_OPTIONS} "hardening=+all")
set(ENV{DEB_CFLAGS_MAINT_STRIP} "-O2")
set(ENV{DEB_CXXFLAGS_MAINT_STRIP} "-O2")
foreach(kind CPPFLAGS CFLAGS CXXFLAGS LDFLAGS)
  # From the source folder, whose path the reproducibility flags map to ".".
  execute_process(COMMAND ${TP7XX_DPKG_BUILDFLAGS} --get ${kind}
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(TP7XX_DEBIAN_${kind} UNIX_COMMAND "${flags}")
endforeach()
foreach(kind CPPFLAGS LDFLAGS)
  if(NOT TP7XX_DEBIAN_${kind})
    message(FATAL_ERROR "dpkg-buildflags gives no ${kind}")
  endif()
endforeach()
add_compile_options(${TP7XX_DEBIAN_CPPFLAGS} "$<$<COMPILE_LANGUAGE:C>:${TP7XX_DEBIAN_CFLAGS}>"
                    "$<$<COMPILE_LANGUAGE:CXX>:${TP7XX_DEBIAN_CXXFLAGS}>")
add_link_options(${TP7XX_DEBIAN_LDFLAGS})

# Position-independent executables: -fPIE and -pie (CMAKE_POSITION_INDEPENDENT_CODE is on).
include(CheckPIESupported)
check_pie_supported(LANGUAGES C CXX)

list(JOIN TP7XX_DEBIAN_CPPFLAGS " " cppflags)
list(JOIN TP7XX_DEBIAN_CXXFLAGS " " cxxflags)
list(JOIN TP7XX_DEBIAN_LDFLAGS " " ldflags)
message(STATUS "Debian build flags: ${cppflags} ${cxxflags}; linking ${ldflags}; PIE")
