#!/bin/sh
# make package: the release folder and tarball that setup installs from.
#   scripts/make-package.sh BUILD OUT  ->  OUT/rakuda-VERSION/ and OUT/rakuda-VERSION.tar.gz
set -eu
build=$1
out=$2
here=$(cd "$(dirname "$0")/.." && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=rakuda-$version
dir=$out/$name
rm -rf "$dir"
mkdir -p "$dir/help" "$dir/man" "$dir/completion" "$dir/native-messaging"
cp "$build/setup/setup" "$build/app/rakuda" "$build/cli/rakuda-cli" \
    "$build/nativehost/rakuda-native-host" "$dir/"
strip "$dir/setup" "$dir/rakuda" "$dir/rakuda-cli" "$dir/rakuda-native-host"
cp "$here"/docs/help/* "$dir/help/"
cp "$here/LICENSE" "$dir/LICENSE"
cp "$here/packaging/icons/rakuda-256.png" "$dir/rakuda.png"
cp "$here/packaging/icons/rakuda.svg" "$dir/rakuda.svg"
cp "$build"/docs/man/*.1.gz "$dir/man/"
cp "$here/packaging/completion/rakuda-cli.bash" "$here/packaging/completion/_rakuda-cli" \
    "$dir/completion/"
# The browsers' manifest templates: setup fills in the host's installed path.
for family in firefox chromium; do
    cp "$here/nativehost/manifests/$family.json.in" "$dir/native-messaging/$family.json"
done
# The install script: the programs, the icon, the licence and the help pages where the
# program looks for them (share/rakuda/help beside it), the manual pages and the shell
# completion where man and the shells look below a prefix, the native host beside the
# window with the manifest templates setup reads in share/rakuda/native-messaging. Installed
# by root, the programs go on PATH and the icons into the theme, and the menu entry takes the
# desktop's id that the window names.
{
    printf '[Install]\nTitle=ラクダ便\nFolder=Rakuda\nIcon=share/icons/rakuda.png\n'
    printf 'DesktopId=jp.kaze.Rakuda\n'
    printf '1=rakuda\n2=rakuda-cli\n3=rakuda.png,share/icons/rakuda.png\n'
    printf '4=rakuda.svg,share/icons/rakuda.svg\n5=LICENSE,share/doc/rakuda/LICENSE\n'
    printf '6=completion/rakuda-cli.bash,share/bash-completion/completions/rakuda-cli\n'
    printf '7=completion/_rakuda-cli,share/zsh/vendor-completions/_rakuda-cli\n'
    n=8
    for page in "$dir"/man/*; do
        file=$(basename "$page")
        printf '%d=man/%s,share/man/man1/%s\n' "$n" "$file" "$file"
        n=$((n + 1))
    done
    for page in "$dir"/help/*; do
        file=$(basename "$page")
        printf '%d=help/%s,share/rakuda/help/%s\n' "$n" "$file" "$file"
        n=$((n + 1))
    done
    printf '%d=rakuda-native-host\n' "$n"
    for family in firefox chromium; do
        n=$((n + 1))
        printf '%d=native-messaging/%s.json,share/rakuda/native-messaging/%s.json\n' \
            "$n" "$family" "$family"
    done
    printf '[Link]\n1=rakuda,bin/rakuda\n2=rakuda-cli,bin/rakuda-cli\n'
    printf '3=share/icons/rakuda.png,share/icons/hicolor/256x256/apps/rakuda.png\n'
    printf '4=share/icons/rakuda.svg,share/icons/hicolor/scalable/apps/rakuda.svg\n'
} > "$dir/setup.inf"
tar -C "$out" -czf "$out/$name.tar.gz" "$name"
echo "$out/$name.tar.gz"
