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
mkdir -p "$dir/help"
cp "$build/setup/setup" "$build/app/rakuda" "$build/cli/rakuda-cli" "$dir/"
strip "$dir/setup" "$dir/rakuda" "$dir/rakuda-cli"
cp "$here"/docs/help/* "$dir/help/"
cp "$here/LICENSE" "$dir/LICENSE"
cp "$here/packaging/icons/rakuda-256.png" "$dir/rakuda.png"
cp "$here/packaging/icons/rakuda.svg" "$dir/rakuda.svg"
# The install script: the programs, the icon, the licence and the help pages where the
# program looks for them (share/rakuda/help beside it).
{
    printf '[Install]\nTitle=ラクダ便\nFolder=Rakuda\nIcon=share/icons/rakuda.png\n'
    printf '1=rakuda\n2=rakuda-cli\n3=rakuda.png,share/icons/rakuda.png\n'
    printf '4=rakuda.svg,share/icons/rakuda.svg\n5=LICENSE,share/doc/rakuda/LICENSE\n'
    n=6
    for page in "$dir"/help/*; do
        file=$(basename "$page")
        printf '%d=help/%s,share/rakuda/help/%s\n' "$n" "$file" "$file"
        n=$((n + 1))
    done
} > "$dir/setup.inf"
tar -C "$out" -czf "$out/$name.tar.gz" "$name"
echo "$out/$name.tar.gz"
