#!/bin/sh
# make deb in the tests: the package builds, lintian --pedantic finds no error, warning or
# pedantic tag, the programs have their manual pages (which man renders without a complaint)
# and rakuda-cli its completion, its copyright file is machine-readable and carries the MIT
# licence, its desktop entry and metainfo validate (the metainfo strictly), the entry has its
# keys, the native host's manifests for Firefox, Chromium and Chrome are valid and name it
# (those in /etc as conffiles), metainfo and changelog name this release, a CJK font is
# required, libnm and qt6-wayland are recommended, libnm not required, hardening-check
# passes for every program, the unpacked rakuda-cli runs; as root, in a throwaway root the
# package installs, rakuda-cli and the window run (offscreen, a reserve set against a
# loopback server, until the window closes itself with 0), and remove and purge leave
# nothing behind.
#   deb_test.sh BUILD_DIR [hardened|plain]
# A plain build (the sanitizers') skips the hardening check and the throwaway root, where its
# programs' sanitizer runtime would find no /proc.
set -eu
build=$1
work=$(mktemp -d)
server=
trap '[ -z "$server" ] || kill "$server"; rm -rf "$work"' EXIT
(cd "$build" && cpack -G DEB -B "$work/out" > "$work/cpack.log") || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out/*.deb)
if command -v lintian > /dev/null; then
    lintian --allow-root --pedantic --display-info "$deb" > "$work/lintian.log" 2>&1 || true
    cat "$work/lintian.log"
    ! grep -qE '^[EWP]:' "$work/lintian.log" || { echo "lintian: tags left unexplained"; exit 1; }
    # Every program has its manual page, and man renders each without a complaint.
    ! grep -qE 'no-manual-page|no-english-manual-page|groff-message' "$work/lintian.log"
fi
dpkg-deb -x "$deb" "$work/root"
for f in usr/bin/rakuda usr/bin/rakuda-cli usr/share/rakuda/help/index.html \
         usr/share/man/man1/rakuda.1.gz usr/share/man/man1/rakuda-cli.1.gz \
         usr/share/bash-completion/completions/rakuda-cli \
         usr/share/zsh/vendor-completions/_rakuda-cli \
         usr/share/icons/hicolor/48x48/apps/rakuda.png \
         usr/share/icons/hicolor/scalable/apps/rakuda.svg \
         usr/bin/rakuda-native-host usr/share/man/man1/rakuda-native-host.1.gz; do
    test -f "$work/root/$f" || { echo "missing $f"; exit 1; }
done
# The browsers' manifests of the native host where Firefox, Chromium and Chrome look for
# them, naming the packaged host; the two in /etc are conffiles.
firefox=usr/lib/mozilla/native-messaging-hosts/jp.kaze.rakuda.json
chromium="etc/chromium/native-messaging-hosts/jp.kaze.rakuda.json
etc/opt/chrome/native-messaging-hosts/jp.kaze.rakuda.json"
/usr/bin/python3 -c 'import json, sys
root, firefox, chromium = sys.argv[1], sys.argv[2], sys.argv[3].split()
allowed = {"allowed_extensions": ["rakuda@kaze.jp"],
           "allowed_origins": ["chrome-extension://dlcinkckffoilidnlnahfnlfpndipbee/"]}
for path, key in [(firefox, "allowed_extensions")] + [(p, "allowed_origins") for p in chromium]:
    m = json.load(open(root + "/" + path, encoding="utf-8"))
    assert (m["name"], m["type"], m["path"]) == ("jp.kaze.rakuda", "stdio",
                                                 "/usr/bin/rakuda-native-host"), (path, m)
    assert m[key] == allowed[key] and set(m) == {"name", "description", "path", "type", key}, m
' "$work/root" "$firefox" "$chromium" || { echo "a manifest of the native host is wrong"; exit 1; }
conffiles=$(dpkg-deb -I "$deb" conffiles)
for f in $chromium; do
    echo "$conffiles" | grep -qx "/$f" || { echo "/$f is no conffile: $conffiles"; exit 1; }
done
copyright=$work/root/usr/share/doc/rakuda/copyright
/usr/bin/python3 -c 'import sys, debian.copyright
c = debian.copyright.Copyright(open(sys.argv[1], encoding="utf-8"), strict=True)
assert c.header.upstream_name == "rakuda"
assert all(p.license.synopsis == "Expat" for p in c.all_files_paragraphs())' "$copyright" ||
    { echo "copyright is not DEP-5 with the Expat licence"; exit 1; }
grep -q 'Permission is hereby granted' "$copyright" || { echo "no licence text in copyright"; exit 1; }
version=$(dpkg-deb -f "$deb" Version)
logged=$(zcat "$work/root/usr/share/doc/rakuda/changelog.gz" | dpkg-parsechangelog -l- -S Version)
test "$logged" = "$version" || { echo "changelog starts with $logged, not $version"; exit 1; }
depends=$(dpkg-deb -f "$deb" Depends)
echo "$depends" | grep -q libqt6widgets6
echo "$depends" | grep -q qt6-translations-l10n || { echo "no Qt translations in Depends: $depends"; exit 1; }
fonts='fonts-noto-cjk | fonts-ipafont-gothic | fonts-vlgothic | fonts-takao-gothic'
echo "$depends" | grep -qF "$fonts" || { echo "no CJK font in Depends: $depends"; exit 1; }
# libnm is bound at run time: recommended, never required.
if echo "$depends" | grep -q libnm; then echo "libnm in Depends: $depends"; exit 1; fi
recommends=$(dpkg-deb -f "$deb" Recommends)
for pkg in libnm0 qt6-wayland; do
    echo "$recommends" | grep -q $pkg || { echo "no $pkg in Recommends: $recommends"; exit 1; }
done
if command -v desktop-file-validate > /dev/null; then
    desktop-file-validate "$work"/root/usr/share/applications/*.desktop
    entry=$work/root/usr/share/applications/jp.kaze.Rakuda.desktop
    for key in 'Name=Rakuda' 'Name\[ja\]=ラクダ便' 'Exec=rakuda %U' 'Icon=rakuda' \
               'StartupWMClass=Rakuda'; do
        grep -qx "$key" "$entry" || { echo "desktop entry lacks $key"; exit 1; }
    done
fi
if command -v appstreamcli > /dev/null; then
    appstreamcli validate --strict --no-net "$work"/root/usr/share/metainfo/*.xml
    grep -q "<release version=\"$version\" date=" \
        "$work"/root/usr/share/metainfo/*.xml || { echo "metainfo misses this release"; exit 1; }
fi
# Built with Debian's hardening flags: the packaged programs and setup of the release folder.
# Control flow protection is not among this release's dpkg-buildflags (its C start files
# carry no CET notes either), so it is not asked for. setup's and the native host's few
# memcpy and read calls all have sizes the compiler cannot bound, so none becomes a checked call
# and the fortify test cannot tell; the flag is checked on the others.
if [ "${2:-hardened}" = hardened ]; then
    check="hardening-check --nocfprotection"
    $check "$work/root/usr/bin/rakuda" "$work/root/usr/bin/rakuda-cli"
    $check --nofortify "$build/setup/setup" "$work/root/usr/bin/rakuda-native-host"
fi
"$work/root/usr/bin/rakuda-cli" --help > /dev/null
# A throwaway root (an overlay over this system, as root only): the package installs, its
# rakuda-cli runs from /usr/bin, the window starts offscreen with a private home and no
# session bus, runs a reserve set that fetches a file from a loopback server and closes itself
# with 0, and remove and purge leave nothing in /usr or /etc.
if [ "${2:-hardened}" = hardened ] && [ "$(id -u)" -eq 0 ] && command -v unshare > /dev/null; then
    mkdir -p "$work/upper" "$work/scratch" "$work/merged" "$work/www" "$work/saved"
    mkdir -m 700 "$work/run"
    cp "$deb" "$work/rakuda.deb"
    echo fetched > "$work/www/file.txt"
    mkfifo "$work/port"
    # The port is known once the server listens: its first line, read through the fifo.
    /usr/bin/python3 -c 'import http.server, os, sys
os.chdir(sys.argv[1])
s = http.server.ThreadingHTTPServer(("127.0.0.1", 0), http.server.SimpleHTTPRequestHandler)
print(s.server_address[1], flush=True)
s.serve_forever()' "$work/www" > "$work/port" 2> /dev/null &
    server=$!
    read -r port < "$work/port"
    unshare -m sh -ec '
        mount -t overlay overlay -o "lowerdir=/,upperdir=$1/upper,workdir=$1/scratch" "$1/merged"
        chroot "$1/merged" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
            HOME="$1/home" XDG_RUNTIME_DIR="$1/run" DBUS_SESSION_BUS_ADDRESS="unix:path=$1/no-bus" \
            QT_QPA_PLATFORM=offscreen sh -ec "
            dpkg -i $1/rakuda.deb > /dev/null
            rakuda-cli serial x %d 1 1 > /dev/null
            echo http://127.0.0.1:$2/file.txt | rakuda-cli sets new 試験 -o $1/saved -i - > /dev/null
            timeout 120 rakuda 試験 || { echo \"the window exited with \$?\"; exit 1; }
            dpkg -r rakuda > /dev/null
            dpkg -P rakuda > /dev/null 2>&1"' sh "$work" "$port" || { echo "install, run or removal failed"; exit 1; }
    # What the throwaway root wrote lies in its upper layer.
    test "$(cat "$work/upper$work/saved/file.txt")" = fetched ||
        { echo "the window's set fetched nothing"; exit 1; }
    # Files new in the upper layer; caches the system's triggers rewrite existed before.
    left=$(cd "$work/upper" && find usr etc -mindepth 1 \( -type f -o -type l \) 2> /dev/null |
           while read -r f; do [ -e "/$f" ] || echo "$f"; done)
    test -z "$left" || { echo "left after purge: $left"; exit 1; }
else
    echo "not root: no throwaway root for the install and removal"
fi
echo "deb ok: $(basename "$deb")"
