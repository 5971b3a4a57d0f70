#!/bin/sh
# The extension's tests, for ctest:
#   browser_test.sh lint FIREFOX_DIR                      web-ext lint, warnings as errors
#   browser_test.sh e2e CHROMIUM_DIR RAKUDA HOST_MANIFEST  extension_e2e_test.mjs in chromium
# Exits 77 (ctest's skipped) when node or the npm packages (npm ci here) are missing.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
mode=$1
shift
if ! command -v node > /dev/null; then
    echo "SKIP: node is not installed"
    exit 77
fi
if [ ! -d "$here/node_modules" ]; then
    echo "SKIP: the npm packages are not installed (npm ci in tests/browser)"
    exit 77
fi
case $mode in
lint) NO_UPDATE_NOTIFIER=1 exec "$here/node_modules/.bin/web-ext" lint --no-config-discovery \
    --warnings-as-errors --source-dir "$1" ;;
e2e) exec node --test-reporter=spec "$here/extension_e2e_test.mjs" "$@" ;;
esac
echo "unknown mode $mode" >&2
exit 2
