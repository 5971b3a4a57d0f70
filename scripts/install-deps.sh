#!/bin/sh
# Installs the Debian packages of the given lists in scripts/ that are missing
# (scripts/debian-packages.txt when none is given).
set -eu
here=$(dirname "$0")
lists=${*:-debian-packages.txt}
missing=""
for pkg in $(cd "$here" && grep -hv '^#' $lists | grep -v '^$'); do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $pkg"
    fi
done
[ -z "$missing" ] && exit 0
echo "installing:$missing"
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
$sudo apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
