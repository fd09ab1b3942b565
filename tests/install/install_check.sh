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

out=$(mktemp -d)
trap 'rm -rf "$prefix" "$out"' EXIT
"$prefix/bin/kirune-shot" --selftest "$out" >/dev/null || fail "installed binary fails --selftest"
ls "$out"/*_結果.png >/dev/null 2>&1 || fail "--selftest wrote no pictures"
echo "install check passed: entry, $count icon sizes, --selftest from $prefix"
