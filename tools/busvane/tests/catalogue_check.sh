#!/usr/bin/env bash
# Every text that the program's sources pass to Translate or mark with
# TranslateLater has a German translation in po/de.po (not fuzzy, not empty).
#   catalogue_check.sh <tools/busvane dir> [more source dirs...]
set -euo pipefail
program_dir=$1; shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sources=$(find "$program_dir/source" "$@" -maxdepth 1 -name '*.cpp' -o -maxdepth 1 -name '*.h' | sort)
xgettext --language=C++ --from-code=UTF-8 --keyword=Translate --keyword=TranslateLater \
  --omit-header -o "$work/busvane.pot" $sources
count=$(grep -c '^msgid "' "$work/busvane.pot" || true)
if [ "$count" -lt 10 ]; then
  echo "catalogue check: only $count texts found in the sources; the extraction is broken" >&2
  exit 1
fi
if ! msgcmp "$program_dir/po/de.po" "$work/busvane.pot" 2>"$work/msgcmp.txt"; then
  grep -v "warning: this message is not used" "$work/msgcmp.txt" >&2
  exit 1
fi
echo "catalogue check: all $count texts of the sources are translated"
