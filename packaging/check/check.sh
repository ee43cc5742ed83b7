#!/usr/bin/env bash
# Checks the packages in DIST the way their users and a distribution's reviewer meet them:
#   Debian  lintian on every .deb (no error, no warning that packaging/debian/lintian-overrides
#           does not explain); each package's copyright (machine-readable, the licence's text)
#           and changelogs; the library in the multiarch folder, the ldconfig trigger and no
#           removal script; tp7xx(3) against the packaged headers; the three packages'
#           dependencies. Then, unpacked into a temporary folder, a C program found through
#           find_package(TP7xx) and another through pkg-config build against the packaged files
#           and ask the packaged simulator (tp7xx-sim) for its status through the C API; so does
#           the packaged tp7xx. As root, where none of the packages is installed yet, the same
#           again after dpkg -i on this system, and dpkg -r must then leave nothing: no package
#           listed, no file.
#   Windows the zip and the NuGet package hold what they promise, with the licence and the
#           changes; the NuGet manifest names licence, copyright, project, repository, release
#           notes and readme; both carry the same native module byte for byte; the managed
#           assembly is x64 and carries the version; a host project gets the native module next
#           to its output and a 32-bit one is refused.
#   check.sh DIST VERSION
# TP7XX_CHECK_SYSTEM_INSTALL=0 leaves the system alone (no dpkg -i) also when run as root.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(cd "$here/../.." && pwd)
dist=$(cd "$1" && pwd)
version=$2
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
# The simulator's address for the tools' check (the protocol's port is 9100): one the Python
# package's simulated printers would choose now, so that two checks at once, or a check beside
# a test run, never meet on the loopback.
address=$(PYTHONPATH=$top/python/src PYTHONDONTWRITEBYTECODE=1 python3 -c \
  'from tp7xx.simulator import free_block; print(free_block(1)[0])')
work=$(mktemp -d)
sim_pid=""
exporter_pid=""
installed_by_us=()
made_folders=()
stop_simulator() {
  if [ -n "$sim_pid" ]; then
    kill -INT "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
    sim_pid=""
  fi
}
stop_exporter() {
  if [ -n "$exporter_pid" ]; then
    kill -TERM "$exporter_pid" 2>/dev/null || true
    wait "$exporter_pid" 2>/dev/null || true
    exporter_pid=""
  fi
}
cleanup() {
  stop_exporter
  stop_simulator
  # Whatever the check installed leaves the system again, also when the check failed.
  if [ ${#installed_by_us[@]} -gt 0 ]; then
    dpkg_locked --purge "${installed_by_us[@]}" >/dev/null 2>&1 || true
  fi
  # A lock folder the installed package made for the check goes again, with the lock tables the
  # check's own calls made in it; anything else in it keeps it.
  for folder in "${made_folders[@]}"; do
    rm -f "$folder"/QUOR.Tp7xxLocks.[0-9][0-9]
    rmdir "$folder" 2>/dev/null || true
  done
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
# dpkg, waiting for another dpkg or apt on this machine to finish first.
dpkg_locked() {
  local tries=0
  until dpkg "$@" 2>"$work/dpkg.err"; do
    if grep -q 'lock' "$work/dpkg.err" && [ $tries -lt 60 ]; then
      tries=$((tries + 1))
      sleep 1
    else
      cat "$work/dpkg.err" >&2
      return 1
    fi
  done
}

# The Debian packages carry their packaging revision after the project's version (1.0.0-1).
runtime_deb=$(echo "$dist/libtp7xx1_${version}"-*_amd64.deb)
debian_version=$(basename "$runtime_deb" | sed -n 's/^libtp7xx1_\(.*\)_amd64\.deb$/\1/p')
dev_deb=$dist/libtp7xx-dev_${debian_version}_amd64.deb
tools_deb=$dist/tp7xx-tools_${debian_version}_amd64.deb
zip=$dist/tp7xx-${version}-win-x64.zip
nupkg=$dist/QUOR.TP7xxCommunicationLibrary.${version}.nupkg
debs=("$dist"/*.deb)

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

# Every package in dist/, also those other parts of the project add, as a reviewer reads it.
check_debian_metadata() {
  local deb package doc tags
  step "Debian packages: lintian --pedantic"
  tags=$(lintian --pedantic --display-info --fail-on none "${debs[@]}" 2>&1 |
    grep -v '^running with root privileges' || true)
  if grep -qE '^[EW]: ' <<<"$tags"; then
    printf '%s\n' "$tags" >&2
    fail "lintian reports errors or warnings (fix them, or explain each in packaging/debian/lintian-overrides)"
  fi
  # What a distribution asks of the binaries themselves, although lintian only informs of it:
  # built with its hardening flags, stripped, and the library with a symbols file.
  if grep -qE '^[IP]: [^ ]+ (hardening-|binary-has-unneeded-section|unstripped-binary-or-object|no-symbols-control-file|symbols-)' <<<"$tags"; then
    printf '%s\n' "$tags" >&2
    fail "lintian finds binaries built without Debian's hardening flags, not stripped, or a library without its symbols file"
  fi
  if grep -qE '^[IP]: ' <<<"$tags"; then
    printf '%s\n' "$tags"
  fi
  for deb in "${debs[@]}"; do
    package=$(dpkg-deb -f "$deb" Package)
    step "Debian package $package: copyright and changelogs"
    rm -rf "$work/meta"
    dpkg-deb -x "$deb" "$work/meta"
    doc=$work/meta/usr/share/doc/$package
    expect_file "$doc/copyright"
    grep -qxF 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' <<<"$(head -1 "$doc/copyright")" ||
      fail "$package's copyright is not in the machine-readable format"
    grep -qF 'Copyright: 2026 QUOR' "$doc/copyright" || fail "$package's copyright names no copyright holder"
    grep -qF ' Permission is hereby granted, free of charge' "$doc/copyright" ||
      fail "$package's copyright lacks the licence's text"
    # A native package (no Debian revision) keeps its Debian changelog as changelog.gz.
    debian_changelog=$doc/changelog.Debian.gz
    [ -f "$debian_changelog" ] || [[ $(dpkg-deb -f "$deb" Version) == *-* ]] || debian_changelog=$doc/changelog.gz
    grep -qF "($(dpkg-deb -f "$deb" Version))" <<<"$(zcat "$debian_changelog" | sed -n 1p)" ||
      fail "$package's Debian changelog does not begin with its version"
    if [ "$debian_changelog" != "$doc/changelog.gz" ]; then
      grep -qE "^## ($version \(|Unreleased)" <<<"$(zcat "$doc/changelog.gz")" ||
        fail "$package's changelog.gz (NEWS.md) has no entry for $version"
    fi
  done

  step "Debian packages: dependencies, multiarch folder, maintainer scripts"
  local runtime_files dev_files
  runtime_files=$(dpkg-deb -c "$runtime_deb")
  dev_files=$(dpkg-deb -c "$dev_deb")
  grep -qF "libtp7xx1 (= $debian_version)" <<<"$(dpkg-deb -f "$dev_deb" Depends)" ||
    fail "libtp7xx-dev does not depend on libtp7xx1 (= $debian_version)"
  grep -q libc6 <<<"$(dpkg-deb -f "$runtime_deb" Depends)" || fail "libtp7xx1 names no system library"
  # libcups and libudev are loaded when a route needs them, not linked: the packages name them
  # by hand.
  for package in "$runtime_deb" "$tools_deb"; do
    for loaded in libcups2 libudev1; do
      grep -q "$loaded (>= " <<<"$(dpkg-deb -f "$package" Depends)" ||
        fail "$(basename "$package") does not depend on $loaded, which it loads"
    done
  done
  grep -qF "libTP7xxCommunicationNative 1 libtp7xx1" <<<"$(dpkg-deb --info "$runtime_deb" shlibs)" ||
    fail "libtp7xx1 has no shlibs entry for the SONAME"
  grep -q "./usr/lib/$multiarch/libTP7xxCommunicationNative.so.$version\$" <<<"$runtime_files" ||
    fail "libtp7xx1 does not put the library into /usr/lib/$multiarch"
  for path in "usr/lib/$multiarch/cmake/TP7xx/TP7xxConfig.cmake" "usr/lib/$multiarch/pkgconfig/tp7xx.pc"; do
    grep -q "\./$path\$" <<<"$dev_files" || fail "libtp7xx-dev lacks /$path"
  done
  grep -q './usr/share/doc/tp7xx-tools/THIRD-PARTY-NOTICES.gz$' <<<"$(dpkg-deb -c "$tools_deb")" ||
    fail "tp7xx-tools lacks the notices of the code its programs carry"
  # The exporter's service takes turns at a printer with the other programs only in the machine's
  # lock folder, which libtp7xx1 makes; systemd reloads it, and gives up on a configuration at
  # fault (exit status 2) instead of restarting it forever.
  grep -qE '(^|, )libtp7xx1( |,|$)' <<<"$(dpkg-deb -f "$tools_deb" Depends)" ||
    fail "tp7xx-tools does not depend on libtp7xx1, whose lock folder its services share"
  local unit
  unit=$(dpkg-deb --fsys-tarfile "$tools_deb" | tar -xO ./usr/lib/systemd/system/tp7xx-exporter.service) ||
    fail "tp7xx-tools lacks the exporter's systemd unit"
  grep -qx 'ExecReload=/bin/kill -HUP $MAINPID' <<<"$unit" || fail "the exporter's unit cannot be reloaded"
  grep -qx 'RestartPreventExitStatus=2' <<<"$unit" ||
    fail "the exporter's unit restarts a configuration at fault forever"
  grep -q './usr/lib/tmpfiles.d/tp7xx.conf$' <<<"$runtime_files" ||
    fail "libtp7xx1 does not make the lock folder (tmpfiles.d)"
  grep -qx 'activate-noawait ldconfig' <<<"$(dpkg-deb --info "$runtime_deb" triggers)" ||
    fail "libtp7xx1 does not activate the ldconfig trigger"
  for package in "$runtime_deb" "$dev_deb"; do
    [ "$(dpkg-deb -f "$package" Multi-Arch)" = same ] || fail "$(basename "$package") is not Multi-Arch: same"
  done
  if dpkg-deb --info "$runtime_deb" postrm >/dev/null 2>&1; then
    fail "libtp7xx1 has a postrm: dpkg -r would leave it in state rc"
  fi
  if grep -qE '^[^#]*ldconfig' <<<"$(dpkg-deb --info "$runtime_deb" postinst)"; then
    fail "libtp7xx1's postinst runs ldconfig itself (the trigger does)"
  fi

  step "Debian packages: every binary hardened (BIND_NOW, PIE) and stripped as dh_strip strips"
  check_debian_binaries

  step "tp7xx(3) documents every function, result code and structure of the packaged headers"
  rm -rf "$work/meta"
  dpkg-deb -x "$dev_deb" "$work/meta"
  zcat "$work/meta/usr/share/man/man3/tp7xx.3.gz" >"$work/tp7xx.3"
  quietly "tp7xx(3) does not match the packaged headers" \
    python3 "$top/packaging/man/check_pages.py" c-api "$work/tp7xx.3" \
    "$work/meta/usr/include/tp7xx/tp7xx.h" "$work/meta/usr/include/tp7xx/tp7xx_native.h"
  step "libtp7xx-dev: a page per function of the packaged headers, each a link to tp7xx(3)"
  quietly "a function of the packaged headers has no link page" \
    python3 "$top/packaging/man/link_pages.py" check "$work/meta/usr/share/man/man3" \
    "$work/meta/usr/include/tp7xx/tp7xx.h" "$work/meta/usr/include/tp7xx/tp7xx_native.h"
  rm -rf "$work/meta"
}

# The ELF files of the packages, as readelf shows them: each resolves its symbols at start
# (BIND_NOW) behind a read-only relocation table (GNU_RELRO), the programs are position
# independent, the stack protector and the fortified functions are linked in, and no debug
# information, .comment or .note section is left.
check_debian_binaries() {
  local deb file dynamic sections headers symbols count=0
  for deb in "${debs[@]}"; do
    rm -rf "$work/meta"
    dpkg-deb -x "$deb" "$work/meta"
    while IFS= read -r -d '' file; do
      [ "$(head -c 4 "$file" | od -An -tx1 | tr -d ' ')" = 7f454c46 ] || continue
      count=$((count + 1))
      dynamic=$(readelf -d "$file")
      sections=$(readelf -SW "$file")
      headers=$(readelf -lW "$file")
      symbols=$(readelf -sW --dyn-syms "$file")
      grep -qE '\(FLAGS\).*BIND_NOW' <<<"$dynamic" || fail "${file#"$work"/meta} is not linked with -z now (BIND_NOW)"
      grep -q GNU_RELRO <<<"$headers" || fail "${file#"$work"/meta} has no RELRO segment"
      grep -q __stack_chk_fail <<<"$symbols" || fail "${file#"$work"/meta} has no stack protector"
      # The tools' private modules are small adapters whose calls into the C library come with
      # no size the compiler knows, the only ones glibc fortifies: they have none to fortify
      # (lintian, which knows glibc's list, finds none either).
      if [[ $file != */tp7xx-tools/*.so ]]; then
        grep -qE '__[a-z_]+_chk\b' <<<"$symbols" || fail "${file#"$work"/meta} calls no fortified function"
      fi
      if [[ $file == */bin/* ]]; then
        grep -qE '\(FLAGS_1\).*PIE' <<<"$dynamic" || fail "${file#"$work"/meta} is not a PIE"
      fi
      if grep -qE ' \.(comment|note|debug_[a-z]+|symtab) ' <<<"$sections"; then
        fail "${file#"$work"/meta} is not stripped as dh_strip strips: $(grep -oE ' \.(comment|note|debug_[a-z]+|symtab) ' <<<"$sections" | tr -d '\n')"
      fi
    done < <(find "$work/meta" -type f -print0)
  done
  rm -rf "$work/meta"
  [ "$count" -gt 0 ] || fail "the Debian packages hold no binary"
}

# What a user of the files meets: PREFIX holds the packages' /usr.
check_debian_use() {
  local where=$1
  [ "$(readlink "$libdir/libTP7xxCommunicationNative.so.1")" = "libTP7xxCommunicationNative.so.$version" ] ||
    fail "libTP7xxCommunicationNative.so.1 does not point to .so.$version"
  for page in man1/tp7xx.1.gz man1/tp7xx-sim.1.gz man3/tp7xx.3.gz; do
    gzip -t "$prefix/share/man/$page" || fail "the reference page $page is missing or broken"
  done
  [ "$(man --manpath="$prefix/share/man" -w tp7xx_open_host)" = "$prefix/share/man/man3/tp7xx.3.gz" ] ||
    fail "man tp7xx_open_host does not open tp7xx(3)"
  expect_file "$prefix/share/bash-completion/completions/tp7xx"
  start_simulator

  step "$where: a C program through find_package(TP7xx)"
  rm -rf "$work/cmake"
  quietly "configuring against the CMake package" \
    cmake -S "$here" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix"
  quietly "building against the CMake package" cmake --build "$work/cmake"
  expect_status_output "$work/cmake/status_cmake"
  step "$where: find_package(TP7xx ${version%.*}) and (1.0) find it, ($((${version%%.*} + 1)).0) does not"
  quietly "find_package(TP7xx ${version%.*}) finds nothing" \
    cmake -S "$here" -B "$work/cmake-same" -DCMAKE_PREFIX_PATH="$prefix" \
    -DTP7XX_REQUESTED_VERSION="${version%.*}"
  if cmake -S "$here" -B "$work/cmake-next" -DCMAKE_PREFIX_PATH="$prefix" \
    -DTP7XX_REQUESTED_VERSION="$((${version%%.*} + 1)).0" >"$work/command.log" 2>&1; then
    fail "find_package(TP7xx $((${version%%.*} + 1)).0) accepted $version"
  fi
  rm -rf "$work/cmake-same" "$work/cmake-next"

  step "$where: a C program through pkg-config --cflags --libs tp7xx"
  [ "$(pkg-config --modversion tp7xx)" = "$version" ] || fail "pkg-config reports another version"
  # The paths as a compiler gets them, the system's folders included: plain ones.
  local flags expected_flags
  flags=$(pkg-config --keep-system-cflags --keep-system-libs --cflags --libs tp7xx)
  expected_flags="-I$prefix/include/tp7xx -L$libdir -lTP7xxCommunicationNative"
  [ "$(echo $flags)" = "$expected_flags" ] ||
    fail "pkg-config --cflags --libs tp7xx gives '$flags', not '$expected_flags'"
  # shellcheck disable=SC2046
  cc -std=c11 -Wall -Wextra -pedantic -Werror -o "$work/status_pkgconfig" "$here/status.c" \
    $(pkg-config --cflags --libs tp7xx)
  expect_status_output "$work/status_pkgconfig"

  step "$where: the packaged tools tell the version"
  for program in tp7xx tp7xx-sim; do
    [ "$("$prefix/bin/$program" --version)" = "$program $version" ] ||
      fail "$program --version does not print '$program $version'"
  done
  step "$where: the packaged tp7xx asks the simulated printer for its status"
  grep -q '^print state: *idle' <<<"$("$prefix/bin/tp7xx" status --host "$address")" ||
    fail "tp7xx status --host $address did not show the simulated printer"
  check_exporter_modules
  stop_simulator
}

# The packaged exporter with what its private modules bring: a YAML targets file (yaml-cpp), a
# web configuration with TLS (OpenSSL) and a bcrypt user (libcrypt), each module found from the
# program's own folder and loaded into a tool that carries its own C++ runtime.
check_exporter_modules() {
  local port=9707 metrics denied
  step "$where: the packaged exporter reads YAML and serves TLS with basic authentication through its modules"
  quietly "openssl could not make a certificate" \
    openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=$address" \
    -addext "subjectAltName=IP:$address" -keyout "$work/exporter.key" -out "$work/exporter.crt"
  # "check-secret", bcrypt at cost 5.
  cat >"$work/web.yml" <<WEB
tls_server_config:
  cert_file: exporter.crt
  key_file: exporter.key
basic_auth_users:
  check: \$2b\$05\$po660m8sczz7iqCnTj9W1Oaexq9K9fBS/6s91hdk2drPZ/6CjY7Tm
WEB
  printf -- '- targets: ["%s"]\n  labels: {site: check}\n' "$address" >"$work/targets.yml"
  "$prefix/bin/tp7xx" exporter --targets "$work/targets.yml" --web.config.file "$work/web.yml" \
    --web.listen-address "$address:$port" --interval 200 >"$work/exporter.log" 2>&1 &
  exporter_pid=$!
  for _ in $(seq 50); do
    metrics=$(curl -s --compressed --cacert "$work/exporter.crt" --user check:check-secret \
      "https://$address:$port/metrics" || true)
    grep -q "^tp7xx_up{printer=\"$address\",route=\"host\",site=\"check\"} 1\$" <<<"$metrics" && break
    sleep 0.2
  done
  grep -q "^tp7xx_up{printer=\"$address\",route=\"host\",site=\"check\"} 1\$" <<<"$metrics" ||
    fail "the packaged exporter served no metrics of the printer over TLS: $(cat "$work/exporter.log")"
  denied=$(curl -s -o /dev/null -w '%{http_code}' --cacert "$work/exporter.crt" \
    --user check:wrong "https://$address:$port/metrics" || true)
  [ "$denied" = 401 ] || fail "a wrong password got $denied, not 401"
  stop_exporter
  grep -q 'TLS, basic authentication (1 user)' "$work/exporter.log" ||
    fail "the exporter did not announce TLS and basic authentication: $(cat "$work/exporter.log")"
}

check_debian_unpacked() {
  for deb in "$runtime_deb" "$dev_deb" "$tools_deb"; do
    dpkg-deb -x "$deb" "$work/root"
  done
  prefix=$work/root/usr
  libdir=$prefix/lib/$multiarch
  # tp7xx.pc names /usr, where the packages install; pkg-config puts the unpacked root before it.
  export PKG_CONFIG_PATH=$libdir/pkgconfig PKG_CONFIG_SYSROOT_DIR=$work/root
  library_path=$libdir
  check_debian_use "unpacked"
  unset PKG_CONFIG_SYSROOT_DIR
}

# dpkg -i on this machine, the same checks with the system's paths, then dpkg -r: nothing of the
# packages may stay, neither listed (state rc) nor as a file.
check_debian_installed() {
  local packages=(libtp7xx1 libtp7xx-dev tp7xx-tools) package status
  if [ "$(id -u)" -ne 0 ] || [ "${TP7XX_CHECK_SYSTEM_INSTALL:-1}" = 0 ]; then
    step "installed: skipped (needs root; TP7XX_CHECK_SYSTEM_INSTALL=0 skips it too)"
    return
  fi
  for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null || true)
    if [ -n "$status" ] && [ "$status" != "un " ]; then
      step "installed: skipped, $package is installed on this system already ($status)"
      return
    fi
  done
  step "installed: dpkg -i on this system"
  # The folders the package's tmpfiles.d entry makes (the lock folder): those that are not there
  # yet go again after the check, when nothing was put into them meanwhile.
  local folder
  rm -rf "$work/meta"
  dpkg-deb -x "$runtime_deb" "$work/meta"
  while read -r folder; do
    [ -e "$folder" ] || made_folders+=("$folder")
  done < <(awk '$1 == "d" || $1 == "D" { print $2 }' "$work/meta/usr/lib/tmpfiles.d/tp7xx.conf")
  rm -rf "$work/meta"
  installed_by_us=("${packages[@]}")
  quietly "dpkg -i failed" dpkg_locked -i "$runtime_deb" "$dev_deb" "$tools_deb"
  prefix=/usr
  libdir=/usr/lib/$multiarch
  export PKG_CONFIG_PATH=
  library_path=
  man -w 3 tp7xx >/dev/null 2>&1 || fail "man 3 tp7xx finds no page after dpkg -i"
  check_debian_use "installed"

  step "installed: dpkg -r leaves nothing"
  quietly "dpkg -r failed" dpkg_locked -r tp7xx-tools libtp7xx-dev libtp7xx1
  for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null || true)
    [ -z "$status" ] || [ "$status" = "un " ] ||
      fail "after dpkg -r, $package is still listed (state '$status')"
  done
  installed_by_us=()
  local left=()
  for deb in "$runtime_deb" "$dev_deb" "$tools_deb"; do
    while read -r path; do
      if [ -e "$path" ] || [ -L "$path" ]; then
        left+=("$path")
      fi
    done < <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print substr($6, 2) }')
  done
  [ ${#left[@]} -eq 0 ] || fail "after dpkg -r these are still there: ${left[*]}"
}

check_windows() {
  step "Windows zip"
  local top_folder=tp7xx-${version}-win-x64 nuget=$work/nuget facts manifest
  expect_members "$zip" "$top_folder/README.md" "$top_folder/LICENSE.txt" "$top_folder/NEWS.md" \
    "$top_folder/THIRD-PARTY-NOTICES.txt" \
    "$top_folder/doc/tp7xx.1.txt" "$top_folder/doc/tp7xx-sim.1.txt" "$top_folder/doc/tp7xx.3.txt" \
    "$top_folder/bin/TP7xxCommunicationNative.dll" \
    "$top_folder/bin/TP7xxCommunicationLibrary.dll" "$top_folder/bin/TP7xxCommunicationLibrary.xml" \
    "$top_folder/bin/TP7xxCommunicationLibrary.dll.config" \
    "$top_folder/bin/tp7xx.exe" "$top_folder/bin/tp7xx-sim.exe" "$top_folder/include/tp7xx/tp7xx_native.h" \
    "$top_folder/include/tp7xx/tp7xx.h" "$top_folder/include/tp7xx/tp7xx_version.h" \
    "$top_folder/lib/TP7xxCommunicationNative.def"
  cmp -s "$top/LICENSE" <(unzip -p "$zip" "$top_folder/LICENSE.txt") || fail "the zip's LICENSE.txt is not LICENSE"

  step "NuGet package"
  expect_members "$nupkg" lib/net461/TP7xxCommunicationLibrary.dll \
    lib/net461/TP7xxCommunicationLibrary.xml lib/net461/TP7xxCommunicationLibrary.dll.config \
    runtimes/win-x64/native/TP7xxCommunicationNative.dll \
    build/net461/QUOR.TP7xxCommunicationLibrary.targets docs/README.md docs/NEWS.md LICENSE.txt \
    THIRD-PARTY-NOTICES.txt
  cmp -s <(unzip -p "$zip" "$top_folder/bin/TP7xxCommunicationNative.dll") \
    <(unzip -p "$nupkg" runtimes/win-x64/native/TP7xxCommunicationNative.dll) ||
    fail "the NuGet package's TP7xxCommunicationNative.dll differs from the zip's"
  step "NuGet package: its manifest"
  unzip -p "$nupkg" QUOR.TP7xxCommunicationLibrary.nuspec >"$work/package.nuspec"
  manifest() { xmllint --xpath "string(//*[local-name()='metadata']/*[local-name()='$1']${2:-})" "$work/package.nuspec"; }
  [ "$(manifest license)" = MIT ] && [ "$(manifest license /@type)" = expression ] ||
    fail "the NuGet manifest has no licence expression MIT"
  [ "$(manifest copyright)" = "Copyright (c) 2026 QUOR" ] || fail "the NuGet manifest names no copyright"
  [ -n "$(manifest projectUrl)" ] || fail "the NuGet manifest has no projectUrl"
  [ -n "$(manifest repository /@url)" ] || fail "the NuGet manifest has no repository"
  [ "$(manifest readme)" = docs/README.md ] || fail "the NuGet manifest's readme is not docs/README.md"
  [ "$(manifest releaseNotes)" = "$(python3 "$top/packaging/news.py" "$top/NEWS.md" "$version" release-notes)" ] ||
    fail "the NuGet release notes are not NEWS.md's for $version"
  if [ -n "$(manifest icon)$(manifest iconUrl)" ]; then
    fail "the NuGet manifest names an icon"
  fi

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
check_debian_metadata
check_debian_unpacked
check_debian_installed
check_windows
step "done: every package is version $version"
