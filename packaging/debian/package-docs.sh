#!/usr/bin/env bash
# Writes what /usr/share belongs to every Debian package of the project into ROOT, so that each
# package says under which licence it comes and what changed:
#   ROOT/usr/share/doc/PACKAGE/copyright            machine-readable (DEP-5), the licence's text
#   ROOT/usr/share/doc/PACKAGE/changelog.gz         NEWS.md, the project's changes
#   ROOT/usr/share/doc/PACKAGE/changelog.Debian.gz  the Debian changelog made from NEWS.md
#   ROOT/usr/share/lintian/overrides/PACKAGE        PACKAGE's lines of lintian-overrides, if any
# The build calls it for the packages CPack makes; a package made another way calls it the same.
#   package-docs.sh PACKAGE VERSION REVISION MAINTAINER REPOSITORY-URL ROOT
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(cd "$here/../.." && pwd)
package=$1 version=$2 revision=$3 maintainer=$4 repository=$5 root=$6
doc=$root/usr/share/doc/$package
mkdir -p "$doc"

# DEP-5 keeps the licence's text as a field: each line indented by one space, an empty line as
# " .". LICENSE's first lines (its title and copyright line) are the header's already.
{
  sed -e "s|@TP7XX_PACKAGE_CONTACT@|$maintainer|" -e "s|@TP7XX_REPOSITORY_URL@|$repository|" \
    "$here/copyright.in"
  printf '\nLicense: Expat\n'
  sed -n '/^Permission is hereby granted/,$p' "$top/LICENSE" | sed -e 's/^$/./' -e 's/^/ /'
} >"$doc/copyright"

python3 "$top/packaging/news.py" "$top/NEWS.md" "$version" upstream-changelog "$doc/changelog.gz"
python3 "$top/packaging/news.py" "$top/NEWS.md" "$version" debian-changelog tp7xx "$revision" \
  "$maintainer" "$doc/changelog.Debian.gz"

# An override goes to the package it names, with the comment above it (its reason): a block of
# comment lines, then the overrides it explains, up to the next empty line.
overrides=$(awk -v package="$package" '
  /^#/ { if (!in_note) { note = ""; shown = 0 } note = note $0 "\n"; in_note = 1; next }
  { in_note = 0 }
  /^[[:space:]]*$/ { note = ""; shown = 0; next }
  index($0, package ":") == 1 { if (!shown) printf "%s", note; shown = 1; print }' \
  "$here/lintian-overrides")
if [ -n "$overrides" ]; then
  mkdir -p "$root/usr/share/lintian/overrides"
  printf '%s\n' "$overrides" >"$root/usr/share/lintian/overrides/$package"
fi
