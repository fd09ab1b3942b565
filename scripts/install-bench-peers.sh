#!/usr/bin/env bash
# Installs the other screenshot programs that the benchmarks time and weigh
# beside ours (bench_app_capture, bench_png_screens). Not part of what the
# project itself needs.
set -euo pipefail
# Peers, then what the table of screens shows: a terminal and real photographs.
pkgs=(scrot maim imagemagick flameshot xterm mate-backgrounds)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
