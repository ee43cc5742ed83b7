#!/usr/bin/env bash
# Checks the packages in DIST the way their users meet them:
#   Debian  the three packages' dependencies; a C program found through find_package(TP7xx) and
#           another through pkg-config build against the packaged files and ask the packaged
#           simulator (tp7xx-sim) for its status through the C API; so does the packaged tp7xx.
#   Windows the zip and the NuGet package hold what they promise, the managed assembly is x64 and
#           carries the version; a host project gets the native module next to its output and a
#           32-bit one is refused.
# Without --installed the Debian packages are unpacked into a temporary folder; with it they are
# expected installed (dpkg -i) and the programs use the system's paths.
#   check.sh DIST VERSION [--installed]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
dist=$(cd "$1" && pwd)
version=$2
installed=${3:-}
# The simulator's address for the tools' check; the protocol's port is 9100.
address=127.0.0.250
work=$(mktemp -d)
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then
    kill -INT "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

step() { printf 'check: %s\n' "$*"; }
fail() {
  printf 'check failed: %s\n' "$*" >&2
  exit 1
}
expect_file() { [ -f "$1" ] || fail "$1 is missing"; }
# The archive's member list must name every path given.
expect_members() {
  local archive=$1 members
  shift
  members=$(unzip -Z1 "$archive")
  for path in "$@"; do
    grep -qxF "$path" <<<"$members" || fail "$(basename "$archive") lacks $path"
  done
}
# Runs a command quietly; shows what it printed when it fails.
quietly() {
  local what=$1
  shift
  "$@" >"$work/command.log" 2>&1 || { cat "$work/command.log" >&2; fail "$what"; }
}

runtime_deb=$dist/libtp7xx1_${version}_amd64.deb
dev_deb=$dist/libtp7xx-dev_${version}_amd64.deb
tools_deb=$dist/tp7xx-tools_${version}_amd64.deb
zip=$dist/tp7xx-${version}-win-x64.zip
nupkg=$dist/QUOR.TP7xxCommunicationLibrary.${version}.nupkg

# The library and its headers carry the version; the simulated printer answers by address; a
# queue nobody has gives the empty record.
expect_status_output() {
  local output expected
  output=$(LD_LIBRARY_PATH=$library_path "$1" "$address") || fail "$1 $address failed"
  expected="library $version, headers $version
printer at $address: 32-byte status record, print state idle
unknown queue: status record of 0 bytes"
  [ "$output" = "$expected" ] || fail "$1 printed: $output"
}

start_simulator() {
  "$prefix/bin/tp7xx-sim" --tcp "$address" >"$work/sim.log" 2>&1 &
  sim_pid=$!
  for _ in $(seq 50); do
    grep -q "listening on $address" "$work/sim.log" && return
    sleep 0.1
  done
  fail "tp7xx-sim did not start: $(cat "$work/sim.log")"
}

check_debian() {
  step "Debian packages: dependencies"
  dpkg-deb -f "$dev_deb" Depends | grep -qF "libtp7xx1 (= $version)" ||
    fail "libtp7xx-dev does not depend on libtp7xx1 (= $version)"
  dpkg-deb -f "$runtime_deb" Depends | grep -q libc6 || fail "libtp7xx1 names no system library"
  dpkg-deb --info "$runtime_deb" shlibs | grep -qF "libTP7xxCommunicationNative 1 libtp7xx1" ||
    fail "libtp7xx1 has no shlibs entry for the SONAME"
  dpkg-deb -c "$runtime_deb" | grep -q './usr/lib/tmpfiles.d/tp7xx.conf$' ||
    fail "libtp7xx1 does not make the lock folder (tmpfiles.d)"
  dpkg-deb --info "$runtime_deb" postinst | grep -q ldconfig || fail "libtp7xx1's postinst runs no ldconfig"

  if [ "$installed" = --installed ]; then
    prefix=/usr
    export PKG_CONFIG_PATH=
    library_path=
  else
    for deb in "$runtime_deb" "$dev_deb" "$tools_deb"; do
      dpkg-deb -x "$deb" "$work/root"
    done
    prefix=$work/root/usr
    export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
    library_path=$prefix/lib
  fi
  [ "$(readlink "$prefix/lib/libTP7xxCommunicationNative.so.1")" = "libTP7xxCommunicationNative.so.$version" ] ||
    fail "libTP7xxCommunicationNative.so.1 does not point to .so.$version"
  for page in tp7xx tp7xx-sim; do
    gzip -t "$prefix/share/man/man1/$page.1.gz" || fail "the man page of $page is missing or broken"
  done
  start_simulator

  step "a C program through find_package(TP7xx)"
  quietly "configuring against the CMake package" \
    cmake -S "$here" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix"
  quietly "building against the CMake package" cmake --build "$work/cmake"
  expect_status_output "$work/cmake/status_cmake"

  step "a C program through pkg-config --cflags --libs tp7xx"
  [ "$(pkg-config --modversion tp7xx)" = "$version" ] || fail "pkg-config reports another version"
  # shellcheck disable=SC2046
  cc -std=c11 -Wall -Wextra -pedantic -Werror -o "$work/status_pkgconfig" "$here/status.c" \
    $(pkg-config --cflags --libs tp7xx)
  expect_status_output "$work/status_pkgconfig"

  step "the packaged tools tell the version"
  for program in tp7xx tp7xx-sim; do
    [ "$("$prefix/bin/$program" --version)" = "$program $version" ] ||
      fail "$program --version does not print '$program $version'"
  done
  step "the packaged tp7xx asks the simulated printer for its status"
  "$prefix/bin/tp7xx" status --host "$address" | grep -q '^print state: *idle' ||
    fail "tp7xx status --host $address did not show the simulated printer"
}

check_windows() {
  step "Windows zip"
  local top=tp7xx-${version}-win-x64 nuget=$work/nuget facts
  expect_members "$zip" "$top/README.md" "$top/bin/TP7xxCommunicationNative.dll" \
    "$top/bin/TP7xxCommunicationLibrary.dll" "$top/bin/TP7xxCommunicationLibrary.xml" \
    "$top/bin/TP7xxCommunicationLibrary.dll.config" \
    "$top/bin/tp7xx.exe" "$top/bin/tp7xx-sim.exe" "$top/include/tp7xx/tp7xx_native.h" \
    "$top/include/tp7xx/tp7xx.h" "$top/include/tp7xx/tp7xx_version.h" \
    "$top/lib/TP7xxCommunicationNative.def"

  step "NuGet package"
  expect_members "$nupkg" lib/net461/TP7xxCommunicationLibrary.dll \
    lib/net461/TP7xxCommunicationLibrary.xml lib/net461/TP7xxCommunicationLibrary.dll.config \
    runtimes/win-x64/native/TP7xxCommunicationNative.dll \
    build/net461/QUOR.TP7xxCommunicationLibrary.targets
  cp -r "$here/nuget" "$nuget"
  unzip -q "$nupkg" -d "$nuget/package"
  quietly "compiling AssemblyFacts.cs" mcs -nologo -out:"$nuget/AssemblyFacts.exe" "$nuget/AssemblyFacts.cs"
  facts=$(mono "$nuget/AssemblyFacts.exe" "$nuget/package/lib/net461/TP7xxCommunicationLibrary.dll")
  [ "$facts" = "$version.0 Amd64" ] || fail "the managed assembly is '$facts', not '$version.0 Amd64'"

  # Host.csproj references the package the packages.config way, the targets file imported by the
  # project; PackageReference imports the same file.
  step "NuGet package: an x64 host gets the native module next to its output"
  quietly "the x64 host project does not build" \
    xbuild /nologo /verbosity:quiet /p:PlatformTarget=x64 "$nuget/Host.csproj"
  expect_file "$nuget/bin/TP7xxCommunicationNative.dll"
  step "NuGet package: a 32-bit host is refused"
  rm -rf "$nuget/bin" "$nuget/obj"
  if xbuild /nologo /verbosity:quiet /p:PlatformTarget=x86 "$nuget/Host.csproj" >"$work/command.log" 2>&1; then
    fail "a 32-bit host project was built"
  fi
  grep -q "built for x64 only" "$work/command.log" || { cat "$work/command.log" >&2; fail "no clear refusal"; }
}

for file in "$runtime_deb" "$dev_deb" "$tools_deb" "$zip" "$nupkg"; do
  expect_file "$file"
done
check_debian
check_windows
step "done: every package is version $version"
