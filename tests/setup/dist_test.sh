#!/bin/sh
# make dist in the tests: the source tarball holds exactly the committed files, under
# rakuda-VERSION/, among them the licence and the changelogs.
#   dist_test.sh SOURCE_DIR VERSION
set -eu
source=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tarball=$("$source/scripts/make-dist.sh" "$work")
test "$(basename "$tarball")" = "rakuda-$version-src.tar.gz"
tar -tzf "$tarball" | grep -v '/$' | sed "s|^rakuda-$version/||" | sort > "$work/packed"
git -C "$source" ls-tree -r --name-only HEAD | sort > "$work/committed"
diff "$work/committed" "$work/packed" || { echo "the tarball is not the committed tree"; exit 1; }
for f in CMakeLists.txt LICENSE CHANGELOG.md packaging/changelog Makefile; do
    grep -qx "$f" "$work/packed" || { echo "missing $f"; exit 1; }
done
echo "dist ok: $(basename "$tarball")"
