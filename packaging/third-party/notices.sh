#!/usr/bin/env bash
# Writes the notices of the code that the binaries carry from other projects: the header-only
# libraries compiled into the programs and, in the Windows build's statically linked modules and
# programs, the MinGW-w64 runtime and GCC's runtime libraries. Their licences ask that these
# notices go with every binary copy. Each comes verbatim from the Debian package the build took
# the code from, so it is the licence of exactly that code.
#   notices.sh OUTPUT [DEBIAN-PACKAGE...]    (none: the files carry no code of other projects)
set -euo pipefail
output=$1
shift
{
  printf 'Notices of third-party code in the TP7xx communication library'"'"'s binaries\n\n'
  if [ $# -eq 0 ]; then
    printf 'The library and the programs are under the MIT licence (LICENSE). These files carry no\n'
    printf 'code of other projects.\n'
  else
    printf 'The library and the programs are under the MIT licence (LICENSE). They carry code of the\n'
    printf 'projects below, each under its own licence, as the Debian package the build took it from\n'
    printf 'states it.\n'
  fi
  for package in "$@"; do
    copyright=/usr/share/doc/$package/copyright
    [ -f "$copyright" ] || { echo "notices.sh: $copyright is missing (install $package)" >&2; exit 1; }
    printf '\n\n========================================================================\n'
    printf '%s (Debian package %s)\n' "$(dpkg-query -W -f='${Source:Package} ${Version}' "$package")" "$package"
    printf '========================================================================\n\n'
    cat "$copyright"
  done
} >"$output"
