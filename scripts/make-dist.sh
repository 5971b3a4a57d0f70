#!/bin/sh
# make dist: the source release, the committed tree of HEAD as a tarball.
#   scripts/make-dist.sh OUT  ->  OUT/rakuda-VERSION-src.tar.gz (unpacks into rakuda-VERSION/)
set -eu
out=$1
here=$(cd "$(dirname "$0")/.." && pwd)
version=$(sed -n 's/^project(Rakuda VERSION \([0-9.]*\) .*/\1/p' "$here/CMakeLists.txt")
mkdir -p "$out"
tarball=$(cd "$out" && pwd)/rakuda-$version-src.tar.gz
git -C "$here" archive --format=tar.gz --prefix="rakuda-$version/" -o "$tarball" HEAD
echo "$tarball"
