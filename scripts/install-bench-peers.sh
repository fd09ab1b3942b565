#!/usr/bin/env bash
# Installs the benchmarks' peers (scripts/bench-peers.txt), apart from the project's own dependencies.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec "$here/install-deps.sh" "$here/bench-peers.txt"
