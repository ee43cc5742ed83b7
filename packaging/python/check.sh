#!/usr/bin/env bash
# Checks the Python packages in DIST the way their users meet them, beside the library's own
# Debian packages there:
#   wheel    installed into a fresh venv with nothing else (Debian's pytest seen through
#            --system-site-packages, since nothing is fetched), on a machine that has only
#            libtp7xx1's files: tp7xx imports, loads the library by its SONAME and reads the
#            simulator's status; a project outside the tree passes its own pytest tests with
#            the simulated_printer fixture, which the pytest11 entry point brings.
#   Windows  the wheel carries the x64 DLL and the simulator beside the package.
#   .deb     its metadata, lintian, and (as root, when neither package is installed yet)
#            installed with libtp7xx1 for the same checks with Debian's python3, and for mono's
#            gateway from the NuGet package finding the library with only libtp7xx1; then
#            both are purged again.
#   check.sh DIST VERSION
# TP7XX_CHECK_SYSTEM_INSTALL=0 leaves the system alone (no dpkg -i) also when run as root, as
# packaging/check/check.sh does.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
dist=$(cd "$1" && pwd)
version=$2
python=/usr/bin/python3
work=$(mktemp -d)
installed=()
cleanup() {
  if [ ${#installed[@]} -ne 0 ]; then
    dpkg --purge "${installed[@]}" >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

step() { printf 'check: %s\n' "$*"; }
fail() {
  printf 'check failed: %s\n' "$*" >&2
  exit 1
}
quietly() {
  local what=$1
  shift
  "$@" >"$work/command.log" 2>&1 || { cat "$work/command.log" >&2; fail "$what"; }
}

wheel=$dist/tp7xx-$version-py3-none-any.whl
windows_wheel=$dist/tp7xx-$version-py3-none-win_amd64.whl
# The library's packages by version, whatever Debian revision they carry.
one_file() {
  local matches=("$@")
  [ ${#matches[@]} -eq 1 ] && [ -f "${matches[0]}" ] || fail "not exactly one of ${matches[*]}"
  printf '%s\n' "${matches[0]}"
}
deb=$(one_file "$dist"/python3-tp7xx_"$version"*_all.deb)
runtime_deb=$(one_file "$dist"/libtp7xx1_"$version"*_amd64.deb)
tools_deb=$(one_file "$dist"/tp7xx-tools_"$version"*_amd64.deb)
nupkg=$dist/QUOR.TP7xxCommunicationLibrary.$version.nupkg
for file in "$wheel" "$windows_wheel" "$runtime_deb" "$tools_deb" "$nupkg"; do
  [ -f "$file" ] || fail "$file is missing"
done

# The library's runtime package and the simulator, unpacked: the machine of a wheel's user.
dpkg-deb -x "$runtime_deb" "$work/runtime"
dpkg-deb -x "$tools_deb" "$work/tools"
simulator=$work/tools/usr/bin/tp7xx-sim
library_folder=$work/runtime/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)
[ -e "$library_folder/libTP7xxCommunicationNative.so.1" ] || fail "libtp7xx1 has no libTP7xxCommunicationNative.so.1"

# An outside project: its own test of its printing code, the package's pytest example.
mkdir "$work/project"
cp "$root/examples/python/test_with_simulator.py" "$work/project/"

# The probe: tp7xx imports, reports the version for itself and for the library, and reads the
# simulator's status.
cat >"$work/project/probe.py" <<'EOF'
import sys
import tp7xx
from tp7xx.simulator import SimulatedPrinter

version = sys.argv[1]
assert tp7xx.__version__ == version, tp7xx.__version__
assert tp7xx.library_version() == version, tp7xx.library_version()
assert tp7xx.library_path().endswith(".so." + version), tp7xx.library_path()
with SimulatedPrinter() as sim, tp7xx.open_host(sim.address) as printer:
    status = printer.status_info()
assert status.print_state is tp7xx.PrintState.IDLE, status
print("status of", sim.address, status.print_state_detail, status.media_status)
EOF

# The probe and the project's tests with INTERPRETER, in the environment given after it.
check_python() {
  local what=$1 interpreter=$2
  shift 2
  step "$what: import tp7xx, the library's version, the simulator's status"
  (cd "$work/project" && env "$@" "$interpreter" probe.py "$version" >"$work/python.log" 2>&1) ||
    { cat "$work/python.log" >&2; fail "$what: tp7xx did not read the simulator's status"; }
  step "$what: an outside project's pytest tests with the simulated_printer fixture"
  (cd "$work/project" && env "$@" "$interpreter" -m pytest -q -p no:cacheprovider \
     test_with_simulator.py >"$work/pytest.log" 2>&1) ||
    { cat "$work/pytest.log" >&2; fail "$what: the outside project's tests failed"; }
  step "$what: the same with -p tp7xx.testing beside the entry point"
  (cd "$work/project" && env "$@" "$interpreter" -m pytest -q -p no:cacheprovider \
     -p tp7xx.testing test_with_simulator.py >"$work/pytest.log" 2>&1) ||
    { cat "$work/pytest.log" >&2; fail "$what: pytest -p tp7xx.testing failed beside the entry point"; }
}

check_wheel() {
  step "wheel: a fresh venv with only the wheel"
  quietly "making a venv" "$python" -m venv --system-site-packages "$work/venv"
  quietly "installing the wheel" "$work/venv/bin/python" -m pip install --no-index --no-deps \
    --disable-pip-version-check "$wheel"
  # Every listing is read whole before it is searched: a grep -q that stops at the first match
  # would kill the listing program with SIGPIPE, which pipefail reports as a failure.
  local members
  members=$(unzip -Z1 "$wheel")
  grep -qxF tp7xx/py.typed <<<"$members" || fail "the wheel has no py.typed"
  grep -q '\.\(so\|dll\|exe\)' <<<"$members" && fail "the Linux wheel carries a binary"
  grep -qx 'tp7xx.testing = tp7xx.testing' <<<"$(unzip -p "$wheel" "tp7xx-$version.dist-info/entry_points.txt")" ||
    fail "the wheel registers no pytest11 entry point"
  check_python wheel "$work/venv/bin/python" LD_LIBRARY_PATH="$library_folder" \
    PATH="$work/tools/usr/bin:$PATH"

  step "Windows wheel: the DLL and the simulator beside the package"
  unzip -q "$windows_wheel" -d "$work/windows"
  for file in TP7xxCommunicationNative.dll tp7xx-sim.exe; do
    grep -q 'PE32+ executable.*x86-64' <<<"$(file "$work/windows/tp7xx/$file")" ||
      fail "the Windows wheel's tp7xx/$file is not an x64 Windows binary"
  done
  grep -qx "Tag: py3-none-win_amd64" "$work/windows/tp7xx-$version.dist-info/WHEEL" ||
    fail "the Windows wheel is not tagged win_amd64"

  step "wheels: the licence and the notices of the code they carry"
  unzip -q "$wheel" "tp7xx-$version.dist-info/*" -d "$work/any"
  local info notices
  for info in "$work/any/tp7xx-$version.dist-info" "$work/windows/tp7xx-$version.dist-info"; do
    cmp -s "$root/LICENSE" "$info/LICENSE" || fail "$(basename "$(dirname "$info")") wheel: no LICENSE in its dist-info"
    [ -s "$info/THIRD-PARTY-NOTICES" ] || fail "$(basename "$(dirname "$info")") wheel: no THIRD-PARTY-NOTICES"
    grep -qx "License-File: THIRD-PARTY-NOTICES" "$info/METADATA" || fail "the wheel's METADATA names no notices"
  done
  notices=$(cat "$work/windows/tp7xx-$version.dist-info/THIRD-PARTY-NOTICES")
  for project in mingw-w64 gcc-mingw-w64 cli11; do
    grep -q "^$project .*(Debian package " <<<"$notices" ||
      fail "the Windows wheel's notices lack $project, which its DLL or simulator carries"
  done
  if grep -q "(Debian package " "$work/any/tp7xx-$version.dist-info/THIRD-PARTY-NOTICES"; then
    fail "the wheel of Python files names code of other projects it does not carry"
  fi
}

check_deb() {
  step "python3-tp7xx: metadata and lintian"
  [ "$(dpkg-deb -f "$deb" Architecture)" = all ] || fail "python3-tp7xx is not arch all"
  local depends files
  depends=$(dpkg-deb -f "$deb" Depends)
  files=$(dpkg-deb -c "$deb")
  grep -qF "libtp7xx1 (>= $version)" <<<"$depends" ||
    fail "python3-tp7xx does not depend on libtp7xx1 (>= $version)"
  grep -q 'python3' <<<"$depends" || fail "python3-tp7xx does not depend on python3"
  grep -q "dist-packages/tp7xx-$version.dist-info/entry_points.txt$" <<<"$files" ||
    fail "python3-tp7xx has no dist-info with the entry point"
  grep -q __pycache__ <<<"$files" && fail "python3-tp7xx ships byte code"
  lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 ||
    { cat "$work/lintian.log" >&2; fail "lintian finds fault with python3-tp7xx"; }
  # The Debian changelog's entry for this version is NEWS.md's, which tells of the Python package.
  local entry
  dpkg-deb -x "$deb" "$work/deb"
  entry=$(zcat "$work/deb/usr/share/doc/python3-tp7xx/changelog.Debian.gz" | sed -n '1,/^ -- /p')
  grep -qF "($(dpkg-deb -f "$deb" Version))" <<<"$(sed -n 1p <<<"$entry")" ||
    fail "python3-tp7xx's Debian changelog does not begin with its version"
  grep -qw Python <<<"$entry" || fail "python3-tp7xx's Debian changelog for $version never mentions Python"

  if [ "$(id -u)" -ne 0 ] || [ "${TP7XX_CHECK_SYSTEM_INSTALL:-1}" = 0 ]; then
    step "python3-tp7xx: not installed (needs root; TP7XX_CHECK_SYSTEM_INSTALL=0 skips it too)"
    return
  fi
  local package
  for package in libtp7xx1 python3-tp7xx; do
    if [ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)" = 'install ok installed' ]; then
      step "python3-tp7xx: not installed ($package is installed on this machine already)"
      return
    fi
  done
  step "python3-tp7xx: installed with libtp7xx1 alone"
  installed=(python3-tp7xx libtp7xx1)
  quietly "installing libtp7xx1 and python3-tp7xx" dpkg -i "$runtime_deb" "$deb"
  check_python "python3-tp7xx" "$python" TP7XX_SIM="$simulator"
  check_mono
  step "python3-tp7xx: removed"
  quietly "purging python3-tp7xx and libtp7xx1" dpkg --purge "${installed[@]}"
  installed=()
  [ ! -e /usr/lib/python3/dist-packages/tp7xx ] || fail "python3-tp7xx left files behind"
}

# mono's DllImport, like ctypes, finds the library that libtp7xx1 installed: the gateway's config
# beside it maps the module to the SONAME.
check_mono() {
  step "mono: the NuGet package's gateway with only libtp7xx1"
  mkdir "$work/mono"
  unzip -q -j "$nupkg" 'lib/net461/*' -d "$work/mono"
  cat >"$work/mono/Host.cs" <<'EOF'
class Host
{
    static int Main()
    {
        byte[] record = QUOR.Managed.TP7xxCommunicationGateway.GetStatus("no such queue", false, false);
        System.Console.WriteLine("status record of " + record.Length + " bytes");
        return record.Length == 0 ? 0 : 1;
    }
}
EOF
  quietly "compiling the mono host" mcs -nologo -r:"$work/mono/TP7xxCommunicationLibrary.dll" \
    -out:"$work/mono/Host.exe" "$work/mono/Host.cs"
  (cd "$work/mono" && mono Host.exe >"$work/mono.log" 2>&1) ||
    { cat "$work/mono.log" >&2; fail "the gateway did not find the library under mono"; }
}

check_wheel
check_deb
step "done: the Python packages are version $version"
