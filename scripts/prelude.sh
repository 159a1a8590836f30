# Shared start of the build scripts: work from the checkout, let fresh clones reuse
# the ccache (keys on checkout-relative paths), install what is missing.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
jobs=$(nproc)
scripts/setup.sh
