#!/usr/bin/env bash
# Writes a program's man page from its own --help (help2man), with every subcommand's --help in a
# SUBCOMMANDS section, so the page never drifts from what the program says. Gzipped, as Debian
# keeps man pages.
#   make-man.sh PROGRAM NAME-LINE VERSION EXTRA.h2m OUTPUT.1.gz
set -euo pipefail
program=$1 name_line=$2 version=$3 extra=$4 output=$5
command=$(basename "$program")
export PATH="$(cd "$(dirname "$program")" && pwd):$PATH"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The subcommand names listed under "Subcommands:" in a --help text.
subcommands() { sed -n '/^Subcommands:/,/^$/s/^  \([a-z][a-z0-9-]*\) .*/\1/p'; }

# Help text as preformatted roff: backslashes escaped, no line taken for a request.
as_roff() { sed -e 's/\\/\\e/g' -e "s/^\([.']\)/\\\\\&\1/"; }

describe() {
  local help sub
  help=$("$command" "$@" --help)
  if [ $# -gt 0 ]; then
    printf '.SS "%s %s"\n.nf\n' "$command" "$*"
    printf '%s\n' "$help" | as_roff
    printf '.fi\n'
  fi
  for sub in $(printf '%s\n' "$help" | subcommands); do
    describe "$@" "$sub"
  done
}

includes=(--include="$extra")
if "$command" --help | grep -q '^Subcommands:'; then
  {
    printf '[SUBCOMMANDS]\nEach subcommand has its own --help.\n'
    describe
  } >"$work/subcommands.h2m"
  includes+=(--include="$work/subcommands.h2m")
fi

help2man --no-info --no-discard-stderr --version-string="$version" --name="$name_line" \
  "${includes[@]}" --output="$work/page.1" "$command"
gzip -9n <"$work/page.1" >"$output"
