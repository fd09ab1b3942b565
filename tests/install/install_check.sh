#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop
# finds there: a valid desktop entry, the icon at each size it claims, and
# a binary that runs from the installed files.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
fail() { echo "install check: $*" >&2; exit 1; }

entry=$prefix/share/applications/kirune-shot.desktop
[ -f "$entry" ] || fail "no desktop entry"
desktop-file-validate "$entry" || fail "desktop entry does not validate"
grep -qx 'Name=きるねショット' "$entry" || fail "entry name"
grep -qx 'Categories=Utility;Graphics;' "$entry" || fail "entry categories"

png_size() { # width x height from the IHDR chunk
  local hex; hex=$(od -An -tx1 -j16 -N8 "$1" | tr -d ' \n')
  echo "$((16#${hex:0:8}))x$((16#${hex:8:8}))"
}
count=0
for dir in "$prefix"/share/icons/hicolor/*/apps; do
  name=$(basename "$(dirname "$dir")")
  n=${name%%x*}; scale=1
  [[ $name == *@2 ]] && scale=2
  px=$((n * scale))
  got=$(png_size "$dir/kirune-shot.png")
  [ "$got" = "${px}x${px}" ] || fail "$name icon is $got, not ${px}x${px}"
  count=$((count + 1))
done
[ "$count" -eq 10 ] || fail "$count icon sizes installed, not 10"

# Stripped, as the package ships it.
file -L "$prefix/bin/kirune-shot" | grep -q ', stripped' || fail "the installed binary is not stripped"

# A tree where only the application was built: the icon set is drawn at install.
mv "$build/iconset" "$build/iconset.kept"
restore() { rm -rf "$build/iconset"; mv "$build/iconset.kept" "$build/iconset"; }
again=$(mktemp -d)
if ! cmake --install "$build" --prefix "$again" >/dev/null; then restore; rm -rf "$again"; fail "install without the icon set fails"; fi
found=$(ls "$again"/share/icons/hicolor/*/apps/kirune-shot.png | wc -l)
restore
rm -rf "$again"
[ "$found" -eq 10 ] || fail "install without the icon set gave $found icons"

man=$prefix/share/man/man1/kirune-shot.1.gz
[ -f "$man" ] || fail "no manual page"
zcat "$man" | grep -q '^\.TH KIRUNE-SHOT 1' || fail "manual page has no title line"
warnings=$(zcat "$man" | groff -k -man -Tutf8 -ww -z 2>&1) || fail "manual page does not format"
[ -z "$warnings" ] || fail "manual page: $warnings"
completion=$prefix/share/bash-completion/completions/kirune-shot
[ -f "$completion" ] || fail "no bash completion"
# The verbs after the program, the options after a verb.
complete_words() {
  bash -c '_init_completion() { cur=${COMP_WORDS[COMP_CWORD]}; prev=${COMP_WORDS[COMP_CWORD-1]};
             words=("${COMP_WORDS[@]}"); cword=$COMP_CWORD; }
           _filedir() { :; }
           . "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _kirune_shot; echo "${COMPREPLY[*]}"' _ "$completion" "$@"
}
[ "$(complete_words kirune-shot re)" = "record" ] || fail "completion of the verbs: $(complete_words kirune-shot re)"
[ "$(complete_words kirune-shot screen --no-)" = "--no-clipboard --no-preview" ] || fail "completion of the options"
[ "$(complete_words kirune-shot window --re)" = "" ] || fail "window offers --region"

out=$(mktemp -d)
trap 'rm -rf "$prefix" "$out"' EXIT
"$prefix/bin/kirune-shot" --selftest "$out" >/dev/null || fail "installed binary fails --selftest"
ls "$out"/*_結果.png >/dev/null 2>&1 || fail "--selftest wrote no pictures"
echo "install check passed: entry, $count icon sizes, manual page, completion, --selftest from $prefix"
