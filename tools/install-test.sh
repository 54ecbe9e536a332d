#!/usr/bin/env bash
# tools/install-test.sh [PACKAGE]: installs the Debian package (default: the one ./dev package made)
# on this machine, checks that the desktop finds its entry and that two PDFs opened through it land
# in one window (e2e/installed-package.mjs, under Xvfb), then removes the package and checks that
# the machine's packages and the user's handler of PDFs are as they were. As root; about a minute.
set -euo pipefail
cd "$(dirname "$0")/.."
deb=$(realpath "${1:-$(ls build-deb/chaekpyeolchim_*.deb)}")
[[ $(id -u) == 0 ]] || { echo "install-test: run as root: it installs $deb" >&2; exit 1; }
if dpkg-query -W -f='${Status}' chaekpyeolchim 2>/dev/null | grep -q 'ok installed'; then
  echo "install-test: chaekpyeolchim is already installed here; remove it first" >&2
  exit 1
fi

# What the end-to-end harness, the corpus and the desktop tools (xdg-mime) need.
tools/setup.sh test
tools/setup.sh package

packages() { dpkg-query -W -f='${binary:Package} ${Version} ${db:Status-Abbrev}\n' | sort; }
pdf_handler() { xdg-mime query default application/pdf 2>&1 || true; }
packages_before=$(packages)
handler_before=$(pdf_handler)

remove() {
  echo "== removing chaekpyeolchim and whatever its installation brought"
  local added
  added=$(comm -13 <(echo "$packages_before" | cut -d' ' -f1) <(packages | cut -d' ' -f1) | tr '\n' ' ')
  [[ -z $added ]] || DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq $added >/dev/null
}
trap remove EXIT

echo "== installing $deb"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" >/dev/null
dpkg-query -W -f='${binary:Package} ${Version} ${db:Status-Abbrev}\n' chaekpyeolchim
echo "$(dpkg -L chaekpyeolchim | grep -c '') paths installed; the desktop's entry and icon:"
gio info -a standard::content-type /usr/share/applications/app.chaekpyeolchim.desktop.desktop | tail -1
ls /usr/share/icons/hicolor/*/apps/app.chaekpyeolchim.desktop.* | head -3

echo "== opening two PDFs through the entry"
# The application falls to the nearest ancestor that adopts orphans when GIO, which started it,
# leaves: perl makes itself one (prctl PR_SET_CHILD_SUBREAPER = 36, kept across exec) and becomes node.
status=0
perl -e 'require "syscall.ph"; syscall(&SYS_prctl, 36, 1, 0, 0, 0) == 0 or die "prctl: $!\n";
         exec @ARGV or die "exec: $!\n"' node --test e2e/installed-package.mjs || status=$?

trap - EXIT
remove
echo "== the machine afterwards"
if [[ $(packages) != "$packages_before" ]]; then
  echo "install-test: the installed packages differ from before:" >&2
  diff <(echo "$packages_before") <(packages) >&2 || true
  exit 1
fi
[[ $(pdf_handler) == "$handler_before" ]] || { echo "install-test: the handler of PDFs changed" >&2; exit 1; }
echo "the same $(echo "$packages_before" | wc -l) packages as before; handler of PDFs: ${handler_before:-none}"
exit $status
