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
# Lintian also exits with 2 for an error it was told to overlook (the overrides are shown), so an
# error is an E: line; any other failure of lintian is its exit status.
status=0
lintian --display-info --pedantic --show-overrides "$deb" > "$dir/lintian.txt" || status=$?
cat "$dir/lintian.txt"
((status == 0 || status == 2)) || { echo "package: lintian failed ($status)" >&2; exit 1; }
if grep -q '^E:' "$dir/lintian.txt"; then echo "package: lintian reports errors" >&2; exit 1; fi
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
