#!/usr/bin/env bash
# Builds the Debian packages kolvar-server and kolvar-client into
# $BUILD/packages (BUILD: build-package/):  scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-$PWD/build-package}
command -v dpkg-shlibdeps >/dev/null || { echo "dpkg-shlibdeps missing: apt-get install dpkg-dev" >&2; exit 1; }
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DKOLVAR_BUILD_TESTS=OFF -DKOLVAR_SANITIZE=OFF >/dev/null
cmake --build "$BUILD" -j"$(nproc)" --target kolvar-server kolvar-client kolvar-machine-id
mkdir -p "$BUILD/packages"
(cd "$BUILD" && cpack -G DEB -B "$BUILD/packages" >/dev/null)
rm -rf "$BUILD/packages/_CPack_Packages"
ls "$BUILD"/packages/*.deb
