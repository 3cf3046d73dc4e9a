#!/bin/bash
# Checks that the README's install line installs exactly the dev rows of cmake/packages.txt, in
# their order: what the quick start needs, and no more.
# Usage: check-packages.sh README PACKAGES
set -euo pipefail
readme=$1 packages=$2
# shellcheck source=tests/table.sh
. "$(dirname "$0")/table.sh"
# shellcheck source=tests/sh-blocks.sh
. "$(dirname "$0")/sh-blocks.sh"

# The line of its requirements block: the other blocks install other things.
line=$(sh_blocks "$readme" requirements | sed -n 's/^sudo apt-get install \([a-z0-9]\)/\1/p')
if [ -z "$line" ] || [ "$(wc -l <<<"$line")" != 1 ]; then
    echo "check-packages: $readme has not one line 'sudo apt-get install PACKAGE...' in its sh block of the kind requirements" >&2
    exit 1
fi
wanted=$(table "$packages" for=dev package | paste -sd ' ')
[ "$line" = "$wanted" ] ||
    { echo "check-packages: $readme installs:"$'\n'"  $line"$'\n'"but the dev rows of $packages are:"$'\n'"  $wanted" >&2; exit 1; }
echo "$readme installs the dev rows of $packages: $wanted"
