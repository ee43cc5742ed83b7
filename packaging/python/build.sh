#!/usr/bin/env bash
# Builds the Python package python/ into DIST, offline, from the release builds:
#   tp7xx-VERSION-py3-none-any.whl       the package; it loads the system's libtp7xx1
#   tp7xx-VERSION-py3-none-win_amd64.whl the same with TP7xxCommunicationNative.dll and
#                                        tp7xx-sim.exe beside the package (Windows)
#   python3-tp7xx_VERSION-REVISION_all.deb  the package for Debian's python3, depending on
#                                        libtp7xx1
# The version, the Debian revision, the maintainer and the repository are the release build's
# (CMakeLists.txt's project version, the cache's TP7XX_DEBIAN_REVISION, TP7XX_PACKAGE_CONTACT and
# TP7XX_REPOSITORY_URL), as for the other packages; the wheels are built by Debian's
# python3-build without isolation, so nothing is fetched. The Windows wheel carries the DLL and
# the simulator of the zip in DIST, so that every Windows package holds the same files.
#   build.sh LINUX_RELEASE_BUILD DIST
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
linux_build=$(cd "$1" && pwd)
mkdir -p "$2"
dist=$(cd "$2" && pwd)
python=/usr/bin/python3

version=$(sed -n 's/^#define TP7XX_VERSION "\(.*\)"$/\1/p' "$linux_build/generated/tp7xx_version.h")
cached() { sed -n "s/^$1:STRING=//p" "$linux_build/CMakeCache.txt"; }
maintainer=$(cached TP7XX_PACKAGE_CONTACT)
revision=$(cached TP7XX_DEBIAN_REVISION)
repository=$(cached TP7XX_REPOSITORY_URL)
[ -n "$version" ] && [ -n "$maintainer" ] && [ -n "$revision" ] && [ -n "$repository" ] || {
  echo "build.sh: $linux_build has no version, TP7XX_PACKAGE_CONTACT, TP7XX_DEBIAN_REVISION or" \
    "TP7XX_REPOSITORY_URL" >&2
  exit 1
}
# Reproducible archives: every timestamp is the last commit's.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A copy of python/ with its version, the licence and the notices of the code of other projects
# in what the wheel carries (Debian packages EMBEDDED...; none for the wheel of Python files
# alone): the build writes into the folder it builds.
stage() {
  local into=$1
  shift
  mkdir -p "$into"
  cp -r "$root/python/pyproject.toml" "$root/python/README.md" "$root/python/src" "$into/"
  cp "$root/LICENSE" "$into/LICENSE"
  "$root/packaging/third-party/notices.sh" "$into/THIRD-PARTY-NOTICES" "$@"
  find "$into" -name __pycache__ -prune -exec rm -rf {} +
  rm -f "$into/src/tp7xx/_version.py" "$into/src/tp7xx/"*.dll "$into/src/tp7xx/"*.exe
  printf '__version__ = "%s"\n' "$version" >"$into/src/tp7xx/_version.py"
}

wheel() {
  local from=$1
  shift
  "$python" -m build --no-isolation --wheel --outdir "$dist" "$@" "$from" >"$work/build.log" 2>&1 || {
    cat "$work/build.log" >&2
    echo "build.sh: the wheel was not built" >&2
    exit 1
  }
}

echo "python: tp7xx-$version-py3-none-any.whl"
stage "$work/any"
wheel "$work/any"

echo "python: tp7xx-$version-py3-none-win_amd64.whl"
# The zip's DLL and simulator are linked statically: the MinGW-w64 runtime and GCC's runtime
# libraries are in both, CLI11 in the simulator (as the zip's THIRD-PARTY-NOTICES.txt says).
stage "$work/windows" libcli11-dev mingw-w64-x86-64-dev g++-mingw-w64-x86-64-posix
zip=$dist/tp7xx-$version-win-x64.zip
[ -f "$zip" ] || { echo "build.sh: $zip is missing (run cpack of windows-release first)" >&2; exit 1; }
for file in TP7xxCommunicationNative.dll tp7xx-sim.exe; do
  unzip -q -j "$zip" "tp7xx-$version-win-x64/bin/$file" -d "$work/windows/src/tp7xx/"
done
wheel "$work/windows" -C--build-option=--plat-name=win_amd64

package=python3-tp7xx_$version-${revision}_all.deb
echo "python: $package"
deb=$work/deb
packages=$deb/usr/lib/python3/dist-packages
docs=$deb/usr/share/doc/python3-tp7xx
mkdir -p "$packages" "$docs" "$deb/DEBIAN"
# The wheel's files as an installer puts them: the package and its dist-info (the pytest11
# entry point lives there), minus what only pip reads.
(cd "$packages" && unzip -q "$dist/tp7xx-$version-py3-none-any.whl")
rm -f "$packages/tp7xx-$version.dist-info/INSTALLER" "$packages/tp7xx-$version.dist-info/REQUESTED"
# The licence is the package's copyright file, as Debian keeps it (a second copy is lintian's
# extra-license-file), and the Python files carry no code of other projects.
for file in LICENSE THIRD-PARTY-NOTICES; do
  rm "$packages/tp7xx-$version.dist-info/$file"
  sed -i "\|^tp7xx-$version\.dist-info/$file,|d" "$packages/tp7xx-$version.dist-info/RECORD"
done
cp "$root/python/README.md" "$docs/README.md"
# Copyright, changelogs and lintian overrides as every package of the project has them.
"$root/packaging/debian/package-docs.sh" python3-tp7xx "$version" "$revision" "$maintainer" \
  "$repository" "$deb"
find "$deb" -type d -exec chmod 0755 {} +
find "$deb" -type f -exec chmod 0644 {} +
find "$deb" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
install -m 0755 "$here/postinst" "$here/prerm" "$deb/DEBIAN/"
(cd "$deb" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$deb/DEBIAN/md5sums"
chmod 0644 "$deb/DEBIAN/md5sums"
size=$(du -sk --exclude=DEBIAN "$deb" | cut -f1)
sed -e "s|@VERSION@|$version|g" -e "s|@REVISION@|$revision|g" -e "s|@MAINTAINER@|$maintainer|g" \
  -e "s|@INSTALLED_SIZE@|$size|g" "$here/control.in" >"$deb/DEBIAN/control"
dpkg-deb --root-owner-group -Zxz --build "$deb" "$dist/$package" >/dev/null
