#!/usr/bin/env bash
# Installs what the build (app), the tests (test) or the Debian package and its checks (package) need:
# Debian packages, then the locked npm packages.
set -euo pipefail
cd "$(dirname "$0")/.."
want=(cmake ninja-build g++ pkg-config nlohmann-json3-dev libgtk-3-dev libwebkit2gtk-4.1-dev nodejs)
# A nodejs package that bundles npm (NodeSource's) conflicts with Debian's npm package.
command -v npm >/dev/null || want+=(npm)
case "${1:-app}" in
  test) want+=(libgtest-dev googletest libbenchmark-dev xvfb webkit2gtk-driver openbox xauth x11-utils
               imagemagick img2pdf qpdf librsvg2-bin fonts-nanum fonts-dejavu-core
               libgs-common) ;;
  # dpkg-shlibdeps (dpkg-dev) computes the package's dependencies; xdg-utils is for the install test.
  package) want+=(dpkg-dev lintian desktop-file-utils appstream xdg-utils) ;;
esac
missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  [[ $(id -u) == 0 ]] || { echo "setup: run as root to install ${missing[*]}" >&2; exit 1; }
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# npm ci (which also applies patches/ to node_modules) only when the lock file or a patch changed
# since the last install.
stamp=node_modules/.lock-stamp
if ! cat package-lock.json patches/*.patch | cmp -s - "$stamp" 2>/dev/null; then
  npm ci --no-audit --no-fund
  cat package-lock.json patches/*.patch > "$stamp"
fi
