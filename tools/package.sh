#!/usr/bin/env bash
# tools/package.sh [DIR]: builds the Debian package into DIR (default build-deb) with Debian's own
# compiler flags (hardening included), then checks it: lintian, desktop-file-validate and
# appstreamcli validate. Prints the package's path last; fails when a check fails.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-deb}
# The package's folders and files are 0755/0644 whoever builds it.
umask 022
# Debian's compiler and linker flags with every hardening feature; CMake takes no CPPFLAGS, so the
# preprocessor's (_FORTIFY_SOURCE) go with the compiler's. CMAKE_BUILD_TYPE None: these flags are
# the whole optimisation and debug choice.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
flags() { dpkg-buildflags --get "$1"; }
tools/build.sh "$dir" -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr -DBUILD_TESTING=OFF \
  "-DCMAKE_C_FLAGS=$(flags CFLAGS) $(flags CPPFLAGS)" "-DCMAKE_CXX_FLAGS=$(flags CXXFLAGS) $(flags CPPFLAGS)" \
  "-DCMAKE_EXE_LINKER_FLAGS=$(flags LDFLAGS)" "-DCMAKE_MODULE_LINKER_FLAGS=$(flags LDFLAGS)"
rm -f "$dir"/*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
deb=$(ls "$dir"/*.deb)

echo "== lintian"
lintian --display-info --pedantic --show-overrides "$deb" | tee "$dir/lintian.txt"
# The desktop entry and the metainfo are checked as the package installs them.
unpacked=$dir/unpacked
rm -rf "$unpacked"
dpkg-deb -x "$deb" "$unpacked"
echo "== desktop-file-validate"
desktop-file-validate "$unpacked"/usr/share/applications/*.desktop
echo "== appstreamcli validate"
appstreamcli validate --no-net --pedantic "$unpacked"/usr/share/metainfo/*.metainfo.xml
appstreamcli validate-tree --no-net "$unpacked"
echo "package: $deb"
