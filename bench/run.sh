#!/bin/bash
# Times the Internet layer (rakuda-bench), rakuda-cli get (when built with its get command),
# curl, wget and aria2c on the same files from local peers (nginx over HTTP and HTTPS, the
# FTP test server), in one run. Prints wall time, CPU time (user + system), peak memory and
# the ratio of the wall time to the fastest tool of each case; best of REPS runs.
#
#   bench/run.sh [BUILD_DIR]     (make bench)
# Sizes: BIG_MIB (1024), THREE_MIB (200, three files), SMALL_COUNT (5000) of SMALL_KIB (16),
# FTP uses one of the three files; REPS (3). CASES limits the run to the named cases, e.g.
# CASES="small-http small-https" (default: all of big-, three-, small-http/https and ftp).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
BIG_MIB=${BIG_MIB:-1024}
THREE_MIB=${THREE_MIB:-200}
SMALL_COUNT=${SMALL_COUNT:-5000}
SMALL_KIB=${SMALL_KIB:-16}
REPS=${REPS:-3}
CASES=${CASES:-}

bench=$build/bench/rakuda-bench
peers=$build/bench/rakuda-bench-peers
cli=$build/cli/rakuda-cli
for tool in "$bench" "$peers"; do
    [ -x "$tool" ] || { echo "missing $tool: build first (make build)" >&2; exit 1; }
done
for tool in curl wget aria2c /usr/bin/time; do
    command -v "$tool" > /dev/null || { echo "missing $tool: run scripts/install-deps.sh" >&2; exit 1; }
done
have_cli=0
if [ -x "$cli" ] && "$cli" --help 2>&1 | grep -q '\bget\b'; then have_cli=1; fi

work=$(mktemp -d "${TMPDIR:-/tmp}/rakuda-bench-XXXXXX")
peers_pid=""
cleanup() {
    [ -n "$peers_pid" ] && kill "$peers_pid" 2> /dev/null && wait "$peers_pid" 2> /dev/null
    rm -rf "$work"
}
trap cleanup EXIT

root=$work/root
mkdir -p "$root/small" "$work/home"
echo "making files in $root ..."
head -c $((BIG_MIB << 20)) /dev/urandom > "$root/big.bin"
for i in 1 2 3; do head -c $((THREE_MIB << 20)) /dev/urandom > "$root/three$i.bin"; done
/usr/bin/python3 - "$root/small" "$SMALL_COUNT" "$SMALL_KIB" << 'EOF'
import os, sys
folder, count, kib = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
for i in range(count):
    with open(os.path.join(folder, "s%05d.bin" % i), "wb") as f:
        f.write(os.urandom(kib * 1024))
EOF

"$peers" "$root" > "$work/peers.txt" &
peers_pid=$!
for _ in $(seq 200); do [ "$(wc -l < "$work/peers.txt")" -ge 4 ] && break; sleep 0.05; done
[ "$(wc -l < "$work/peers.txt")" -ge 4 ] || { echo "peers did not start" >&2; exit 1; }
{ read -r http; read -r https; read -r ca; read -r ftp; } < "$work/peers.txt"

# list NAME BASE FILES...: a URL list of the files under BASE.
list() {
    local name=$1 base=$2
    shift 2
    for f in "$@"; do echo "$base/$f"; done > "$work/$name.list"
}
small_files=$(cd "$root" && ls small/* )
three_files="three1.bin three2.bin three3.bin"

out=$work/out
# run TOOL JOBS LIST: the command line of a tool for a list with JOBS at once.
command_of() {
    local tool=$1 jobs=$2 list=$3
    case $tool in
        rakuda-bench) echo "$bench -j $jobs --ca-file $ca -o $out -i $list" ;;
        rakuda-cli) echo "env XDG_CONFIG_HOME=$work/home XDG_DATA_HOME=$work/home $cli get -o $out -j $jobs --policy overwrite --no-resume --no-log --ca-file $ca -i $list" ;;
        curl)
            awk -v o="$out" '{ n = $0; sub(".*/", "", n); print "url = \"" $0 "\"\noutput = \"" o "/" n "\"" }' "$list" > "$list.curl"
            echo "curl -s -S --fail --cacert $ca -Z --parallel-max $jobs -K $list.curl" ;;
        wget)
            # wget fetches one file at a time: JOBS copies share the list.
            split -n "r/$jobs" "$list" "$list.part"
            local parts=""
            for p in "$list".part*; do parts+="wget -q --ca-certificate=$ca -P $out -i $p & "; done
            echo "sh -c '${parts} wait'" ;;
        aria2c) echo "aria2c -q --ca-certificate=$ca -d $out -j $jobs -x 1 --allow-overwrite=true --auto-file-renaming=false --file-allocation=none -i $list" ;;
    esac
}

tools="rakuda-bench"
[ $have_cli = 1 ] && tools+=" rakuda-cli"
tools+=" curl wget aria2c"

printf '%-12s %-13s %9s %9s %10s %7s\n' case tool "wall s" "cpu s" "peak MiB" ratio
# measure CASE JOBS BYTES LIST
measure() {
    local name=$1 jobs=$2 bytes=$3 list=$4 results=()
    if [ -n "$CASES" ] && [[ " $CASES " != *" $name "* ]]; then return; fi
    for tool in $tools; do
        local best="" cmd
        cmd=$(command_of "$tool" "$jobs" "$list")
        for _ in $(seq "$REPS"); do
            rm -rf "$out" && mkdir -p "$out"
            if ! /usr/bin/time -f "%e %U %S %M" -o "$work/time" sh -c "$cmd" > "$work/log" 2>&1; then
                echo "$tool failed on $name:" >&2; tail -5 "$work/log" >&2; best="fail"; break
            fi
            local got
            got=$(find "$out" -type f -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')
            if [ "$got" != "$bytes" ]; then echo "$tool on $name: $got of $bytes bytes" >&2; best="fail"; break; fi
            read -r wall user sys rss < "$work/time"
            if [ -z "$best" ] || awk -v a="$wall" -v b="${best%% *}" 'BEGIN { exit !(a < b) }'; then
                best="$wall $(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }') $(awk -v k="$rss" 'BEGIN { printf "%.1f", k / 1024 }')"
            fi
        done
        results+=("$tool $best")
    done
    local fastest
    fastest=$(printf '%s\n' "${results[@]}" | awk '$2 != "fail" { print $2 }' | sort -g | head -1)
    for r in "${results[@]}"; do
        set -- $r
        if [ "$2" = fail ]; then printf '%-12s %-13s %9s\n' "$name" "$1" failed; continue; fi
        printf '%-12s %-13s %9s %9s %10s %7s\n' "$name" "$1" "$2" "$3" "$4" \
            "$(awk -v a="$2" -v b="$fastest" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 1) }')"
    done
}

for scheme in http https; do
    base=${!scheme}
    list big-$scheme "$base" big.bin
    measure "big-$scheme" 1 $((BIG_MIB << 20)) "$work/big-$scheme.list"
    # shellcheck disable=SC2086
    list three-$scheme "$base" $three_files
    measure "three-$scheme" 3 $((3 * THREE_MIB << 20)) "$work/three-$scheme.list"
    # shellcheck disable=SC2086
    list small-$scheme "$base" $small_files
    measure "small-$scheme" 3 $((SMALL_COUNT * SMALL_KIB << 10)) "$work/small-$scheme.list"
done
list ftp "$ftp" three1.bin
measure ftp 1 $((THREE_MIB << 20)) "$work/ftp.list"
