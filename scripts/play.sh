#!/usr/bin/env bash
# Sets up, builds and starts the game. Arguments are passed on to the game.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# The game opens its assets relative to the repository root.
exec build/zor "$@"
