#!/bin/bash
# Times the Internet layer (rakuda-bench), rakuda-cli get (when built with its get command),
# curl, wget and aria2c on the same files from local peers (nginx over HTTP and HTTPS, the
# FTP test server), in one run, and the desktop program's automatic mode beside
# `rakuda-cli sets run` (when build/app/rakuda exists). Prints the median wall time of REPS
# runs, the CPU time (user + system) and peak memory of that median run (of an even REPS the
# lower middle one) and the ratio of the wall time to the fastest tool of each case. The
# runs are interleaved: rep 1 of every tool, then rep 2 of every tool..., each rep starting
# one tool further on, so a machine that gets busy for a while slows all tools alike.
#
#   bench/run.sh [BUILD_DIR]     (make bench)
# Sizes: BIG_MIB (1024), THREE_MIB (200, three files), SMALL_COUNT (5000) of SMALL_KIB (16),
# FTP uses one of the three files, rtt20 the first RTT_COUNT (1000) small files; REPS (5). CASES limits the run to the named cases, e.g.
# CASES="small-http small-https" (default: all of them).
#
# Cases, for SCHEME http and https:
#   big-SCHEME       one BIG_MIB file, one worker
#   three-SCHEME     three THREE_MIB files, three workers
#   small-SCHEME     the SMALL_COUNT list, three workers (curl -Z --parallel-max 3, wget
#                    split in three processes, aria2c -j 3)
#   small-SCHEME-j1  the same list, one worker (curl -K over one keep-alive connection
#                    without -Z, one wget process, aria2c -j 1)
# and ftp (one THREE_MIB file). After the small cases of a scheme come the goal lines: the
# j1 time less its first worker's start delay (0.3 s) to curl's one connection, and the j3
# time to its floor, (j1 - 0.3 + 2.4) / 3: three workers starting at 0.3, 0.8 and 1.3 s,
# each as fast as one worker alone.
# rakuda-fast is rakuda-cli get with --no-start-delay (when it has the option); its goal
# lines hold it to 0.75 of curl in the small cases with three workers and to 0.8 in ftp.
#   rtt20            (HTTP) the first RTT_COUNT small files, three workers, over a link with
#                    RTT_MS (20) ms round trips: two network namespaces joined by vde_switch
#                    and wirefilter (half the delay each way), served by an nginx of its own
#                    in one of them; rakuda-fast, rakuda-cli and curl -Z --parallel-max 3 run
#                    in the other. Goal: rakuda-fast at most 1.0 of curl. Skipped without
#                    root, ip, vde_switch and wirefilter (Debian's vde2).
#   window-small, window-three  (HTTP; the SMALL_COUNT list and the three files) the desktop
#                    program `rakuda NAME` (automatic mode, offscreen) beside `rakuda-cli sets
#                    run NAME` on the same reserve set, in a private store set to overwrite,
#                    not resume and use three workers; the set is made anew before every run
#                    (a run writes its ticks back). Both write the set's log: `sets run`
#                    always does, so the window keeps AutoLogSave on to do the same work.
#   window-start     (HTTP) the desktop program `rakuda NAME` on a set of WINDOW_URLS
#                    (100000) URLs, in the window cases' store: the first three at a fault
#                    server of its own that logs when each request arrives, the rest missing
#                    on nginx. Prints the median time from the start of the process to the
#                    first request (worker 0 waits 0.3 s of it by design) and the peak memory
#                    of the whole run; the goal lines hold them to 1 s and 120 MiB.
#   split-slow       one SPLIT_MIB (256) file from nginx's /slow/ (limit_rate 4m per
#                    connection), three workers: rakuda-cli get --split 1 beside curl on one
#                    connection and aria2c -x3 -s3; goals: at least 2.7 times as fast as
#                    curl, at most 1.05 times aria2c's time
#   split-fast       the same file unthrottled: --split 1 beside no splitting, three workers;
#                    goal: never slower
#   split-resume     the /slow/ file with --split 1, killed (SIGKILL) once half of it is on
#                    disk, then run again: the bytes nginx sent the second run against the
#                    bytes that were missing (goal: at most 1.10) and the file's sha256
#   retry-503        RETRY_URLS (300) URLs of the fault server that answer 503 for ever,
#                    `rakuda-cli get -j 3 --retry RETRY_TIMES` (1000) without a log, with the
#                    text log and with the HTML log; the goal lines hold each one's peak
#                    memory to 32 MiB (the log lives in files, not in memory).
#   list-memory      (HTTP) at each of MEMORY_SIZES URLs (100000 1000000), one 1-byte file
#                    in every thousand and the rest answering 404: the peak memory of
#                    `rakuda-cli sets new -i`, `sets run` (the write-back stores the ticks
#                    that the fetched files changed) and `get -i`, and the bytes per URL
#                    beyond the same command's peak on ten URLs of the same kind; the goal
#                    lines hold each to 1 KiB a URL. Runs once (not REPS times).
set -euo pipefail
export LC_NUMERIC=C  # the point of $EPOCHREALTIME and of the figures

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
BIG_MIB=${BIG_MIB:-1024}
THREE_MIB=${THREE_MIB:-200}
SMALL_COUNT=${SMALL_COUNT:-5000}
SMALL_KIB=${SMALL_KIB:-16}
WINDOW_URLS=${WINDOW_URLS:-100000}
REPS=${REPS:-5}
RETRY_URLS=${RETRY_URLS:-300}
RETRY_TIMES=${RETRY_TIMES:-1000}
SPLIT_MIB=${SPLIT_MIB:-256}
RTT_COUNT=${RTT_COUNT:-1000}
RTT_MS=${RTT_MS:-20}
CASES=${CASES:-}
MEMORY_SIZES=${MEMORY_SIZES:-100000 1000000}
# A run still going after this many seconds is stopped and counts as failed.
limit=900

bench=$build/bench/rakuda-bench
peers=$build/bench/rakuda-bench-peers
cli=$build/cli/rakuda-cli
app=$build/app/rakuda
for tool in "$bench" "$peers"; do
    [ -x "$tool" ] || { echo "missing $tool: build first (make build)" >&2; exit 1; }
done
for tool in curl wget aria2c timeout /usr/bin/time; do
    command -v "$tool" > /dev/null || { echo "missing $tool: run scripts/install-deps.sh" >&2; exit 1; }
done
have_cli=0 have_fast=0 have_sets=0 have_window=0
if [ -x "$cli" ]; then
    cli_help=$("$cli" --help 2>&1 || true)
    grep -q '\bget\b' <<< "$cli_help" && have_cli=1
    [ $have_cli = 1 ] && "$cli" get --help 2>&1 | grep -q -- '--no-start-delay' && have_fast=1
    grep -q '\bsets\b' <<< "$cli_help" && grep -q '\breg\b' <<< "$cli_help" && have_sets=1
fi
[ $have_sets = 1 ] && [ -x "$app" ] && have_window=1

# wanted CASE: the case is to be run.
wanted() { [ -z "$CASES" ] || [[ " $CASES " == *" $1 "* ]]; }
# any_wanted CASE...: one of them is.
any_wanted() {
    for c in "$@"; do wanted "$c" && return 0; done
    return 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/rakuda-bench-XXXXXX")
peers_pid="" arrivals_pid=""
# The rtt20 link: the server's and the client's namespaces, the switches, the filter and the
# nginx between them, each with its pid file in $rtt.
rtt=$work/rtt rtt_ns=""
rtt_down() {
    [ -n "$rtt_ns" ] || return 0
    local pid_file
    for pid_file in "$rtt"/*.pid; do
        [ -f "$pid_file" ] && kill "$(cat "$pid_file")" 2> /dev/null
    done
    ip netns del "$rtt_ns-srv" 2> /dev/null
    ip netns del "$rtt_ns-cli" 2> /dev/null
    rtt_ns=""
}
# rtt_up: the link and its nginx on $root, its base URL in rtt_base. Fails when any part
# cannot be made (no privileges, no vde2).
rtt_up() {
    [ "$(id -u)" = 0 ] || return 1
    for tool in ip vde_switch wirefilter nginx; do command -v "$tool" > /dev/null || return 1; done
    mkdir -p "$rtt/tmp"
    rtt_ns=rakuda-bench-$$
    local srv=$rtt_ns-srv cli_ns=$rtt_ns-cli
    ip netns add "$srv" && ip netns add "$cli_ns" || return 1
    ip netns exec "$srv" vde_switch -s "$rtt/srv.sock" -t rkbtap0 -d -p "$rtt/srv-switch.pid" &&
        ip netns exec "$cli_ns" vde_switch -s "$rtt/cli.sock" -t rkbtap1 -d -p "$rtt/cli-switch.pid" &&
        wirefilter -v "$rtt/srv.sock:$rtt/cli.sock" -d $((RTT_MS / 2)) --daemon \
            --pidfile "$rtt/wirefilter.pid" > /dev/null 2>&1 || return 1
    ip netns exec "$srv" sh -c 'ip link set lo up && ip addr add 10.77.0.1/24 dev rkbtap0 && ip link set rkbtap0 up' &&
        ip netns exec "$cli_ns" sh -c 'ip link set lo up && ip addr add 10.77.0.2/24 dev rkbtap1 && ip link set rkbtap1 up' ||
        return 1
    {
        # As root, nginx would hand its workers to "nobody", who cannot read the bench folder.
        echo "user root; worker_processes 1; pid $rtt/nginx.pid; error_log $rtt/error.log warn;"
        echo "events { worker_connections 1024; }"
        echo "http { access_log off; default_type application/octet-stream; sendfile on;"
        echo "  keepalive_requests 100000;"
        for temp in client_body proxy fastcgi uwsgi scgi; do echo "  ${temp}_temp_path $rtt/tmp/$temp;"; done
        echo "  server { listen 10.77.0.1:8080; root $root; } }"
    } > "$rtt/nginx.conf"
    ip netns exec "$srv" nginx -e "$rtt/error.log" -c "$rtt/nginx.conf" || return 1
    rtt_base=http://10.77.0.1:8080
    for _ in $(seq 100); do
        ip netns exec "$cli_ns" curl -s -f -o /dev/null "$rtt_base/$(head -1 <<< "$small_files")" &&
            return 0
        sleep 0.1
    done
    return 1
}
cleanup() {
    [ -n "$peers_pid" ] && kill "$peers_pid" 2> /dev/null && wait "$peers_pid" 2> /dev/null
    [ -n "$arrivals_pid" ] && kill "$arrivals_pid" 2> /dev/null && wait "$arrivals_pid" 2> /dev/null
    rtt_down
    rm -rf "$work"
}
trap cleanup EXIT

root=$work/root
mkdir -p "$root/small" "$work/home"
echo "making files in $root ..."
# Only the files of the cases that run.
if any_wanted big-http big-https; then
    head -c $((BIG_MIB << 20)) /dev/urandom > "$root/big.bin"
fi
if any_wanted split-slow split-fast split-resume; then
    head -c $((SPLIT_MIB << 20)) /dev/urandom > "$root/split.bin"
fi
if any_wanted three-http three-https ftp window-three; then
    for i in 1 2 3; do head -c $((THREE_MIB << 20)) /dev/urandom > "$root/three$i.bin"; done
fi
if any_wanted small-http small-https small-http-j1 small-https-j1 window-small rtt20; then
    /usr/bin/python3 - "$root/small" "$SMALL_COUNT" "$SMALL_KIB" << 'EOF'
import os, sys
folder, count, kib = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
for i in range(count):
    with open(os.path.join(folder, "s%05d.bin" % i), "wb") as f:
        f.write(os.urandom(kib * 1024))
EOF
fi

if wanted list-memory; then
    mkdir -p "$root/tiny"
    for i in $(seq 0 999); do printf x > "$root/tiny/t$i.bin"; done
fi

"$peers" "$root" > "$work/peers.txt" &
peers_pid=$!
for _ in $(seq 200); do [ "$(wc -l < "$work/peers.txt")" -ge 6 ] && break; sleep 0.05; done
[ "$(wc -l < "$work/peers.txt")" -ge 6 ] || { echo "peers did not start" >&2; exit 1; }
# shellcheck disable=SC2034 # http and https are read through ${!scheme}
{ read -r http; read -r https; read -r ca; read -r ftp; read -r fault; read -r slow_log; } < "$work/peers.txt"

# list NAME BASE FILES...: a URL list of the files under BASE.
list() {
    local name=$1 base=$2
    shift 2
    for f in "$@"; do echo "$base/$f"; done > "$work/$name.list"
}
small_files=$(cd "$root/small" && find . -type f -printf 'small/%P\n' | sort)
three_files="three1.bin three2.bin three3.bin"

out=$work/out
# The private store of the window cases: its own home and XDG folders.
store=$work/store
store_env="env HOME=$store XDG_CONFIG_HOME=$store/config XDG_DATA_HOME=$store/data XDG_RUNTIME_DIR=$store/run"
set_name=bench

# command_of TOOL JOBS LIST: the command line of a tool for a list with JOBS at once. With
# one job curl, wget and aria2c fetch one file after the other over one connection.
command_of() {
    local tool=$1 jobs=$2 list=$3
    case $tool in
        rakuda-bench) echo "$bench -j $jobs --ca-file $ca -o $out -i $list" ;;
        rakuda-cli | rakuda-fast)
            local fast=""
            [ "$tool" = rakuda-fast ] && fast=" --no-start-delay"
            echo "env XDG_CONFIG_HOME=$work/home XDG_DATA_HOME=$work/home $cli get$fast -o $out -j $jobs --policy overwrite --no-resume --no-log --ca-file $ca -i $list" ;;
        rakuda-split) echo "env XDG_CONFIG_HOME=$work/home XDG_DATA_HOME=$work/home $cli get -o $out -j $jobs --split 1 --policy overwrite --no-resume --no-log --ca-file $ca -i $list" ;;
        curl)
            awk -v o="$out" '{ n = $0; sub(".*/", "", n); print "url = \"" $0 "\"\noutput = \"" o "/" n "\"" }' "$list" > "$list.curl"
            # Without -Z one curl process fetches the list in turn over one kept connection.
            local parallel=""
            [ "$jobs" -gt 1 ] && parallel="-Z --parallel-max $jobs"
            echo "curl -s -S --fail --cacert $ca $parallel -K $list.curl" ;;
        wget)
            if [ "$jobs" -eq 1 ]; then
                echo "wget -q --ca-certificate=$ca -P $out -i $list"
                return
            fi
            # wget fetches one file at a time: JOBS copies share the list.
            rm -f "$list".part*
            split -n "r/$jobs" "$list" "$list.part"
            local parts=""
            for p in "$list".part*; do parts+="wget -q --ca-certificate=$ca -P $out -i $p & "; done
            echo "sh -c '${parts} wait'" ;;
        aria2c) echo "aria2c -q --ca-certificate=$ca -d $out -j $jobs -x 1 --allow-overwrite=true --auto-file-renaming=false --file-allocation=none -i $list" ;;
        # One file over three connections.
        aria2c-x3) echo "aria2c -q --ca-certificate=$ca -d $out -x 3 -s 3 -k 1M --allow-overwrite=true --auto-file-renaming=false --file-allocation=none -i $list" ;;
        # Every URL of the list fails: the run ends with exit 1.
        cli-no-log | cli-text-log | cli-html-log)
            echo "env XDG_CONFIG_HOME=$work/home XDG_DATA_HOME=$work/home $cli get -o $out -j $jobs --retry $RETRY_TIMES --${tool#cli-} -i $list"'; [ $? -eq 1 ]' ;;
        rakuda-window) echo "$store_env QT_QPA_PLATFORM=offscreen $app $set_name" ;;
        cli-sets-run) echo "$store_env $cli sets run $set_name" ;;
    esac
}

# prepare TOOL LIST: before a timed run, an empty output folder and, for the reserve-set
# tools, the set made anew on it (the last run ticked its entries off).
prepare() {
    local tool=$1 list=$2
    rm -rf "$out" && mkdir -p "$out"
    case $tool in
        rakuda-window | cli-sets-run)
            $store_env "$cli" sets delete "$set_name" > /dev/null 2>&1 || true
            $store_env "$cli" sets new "$set_name" -o "$out" -i "$list" > "$work/log" 2>&1 ;;
    esac
}

# new_store: the window cases' store, empty but for the settings that make a run overwrite
# without asking, not resume, use three workers, keep the set when it ends well and not beep.
new_store() {
    rm -rf "$store" && mkdir -p "$store/config" "$store/data" "$store/run"
    chmod 700 "$store/run"
    cat > "$work/settings.reg" << 'EOF'
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Kaze\Rakuda\Settings]
"ForceOverWrite"=dword:00000001
"DLThreadNum"=dword:00000003
"CompleteReserveAction"=dword:00000000
"UseBeep"=dword:00000000

[HKEY_CURRENT_USER\Software\Kaze\Rakuda\HTTP]
"HTTP/1.1 UseResume"=dword:00000000
EOF
    $store_env "$cli" reg import "$work/settings.reg" > "$work/log" 2>&1 || {
        echo "rakuda-cli reg import failed:" >&2; tail -5 "$work/log" >&2; return 1; }
    local got
    got=$($store_env "$cli" settings | grep -cE '^(ForceOverWrite=1|DLThreadNum=3|UseResume=0)$' || true)
    [ "$got" = 3 ] || { echo "the store did not take the settings" >&2; return 1; }
}

# The median wall time of each case and tool ("CASE/TOOL") and that run's peak memory in
# MiB, for the goal lines.
declare -A median=() peak=()

printf '%-14s %-13s %9s %9s %10s %7s\n' case tool "wall s" "cpu s" "peak MiB" ratio
# measure CASE JOBS BYTES LIST TOOL...: REPS runs of each tool, interleaved.
measure() {
    local name=$1 jobs=$2 bytes=$3 list=$4
    shift 4
    local tools=("$@") n=$# rep k tool runs=$work/runs
    declare -A cmd=() failed=()
    # In the rtt20 case every tool runs in the client's network namespace.
    local prefix=${in_ns:+ip netns exec $in_ns }
    for tool in "${tools[@]}"; do cmd[$tool]=$prefix$(command_of "$tool" "$jobs" "$list"); done
    : > "$runs"
    for rep in $(seq "$REPS"); do
        for k in $(seq 0 $((n - 1))); do
            tool=${tools[$(((k + rep - 1) % n))]}
            [ -n "${failed[$tool]:-}" ] && continue
            if ! prepare "$tool" "$list"; then
                echo "$tool: could not prepare $name:" >&2; tail -5 "$work/log" >&2
                failed[$tool]=1; continue
            fi
            # The wall time to the millisecond (time's %e has hundredths), CPU and memory
            # from time.
            local start=$EPOCHREALTIME end
            if ! /usr/bin/time -f "%U %S %M" -o "$work/time" \
                timeout -k 5 $limit sh -c "${cmd[$tool]}" > "$work/log" 2>&1; then
                echo "$tool failed on $name:" >&2; tail -5 "$work/log" >&2
                failed[$tool]=1; continue
            fi
            end=$EPOCHREALTIME
            # The files fetched, without the logs of the reserve-set runs.
            local got
            got=$(find "$out" -type f ! -name '_Rakuda[0-9][0-9].log' ! -name '_RKLog[0-9][0-9].html' \
                -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')
            if [ "$got" != "$bytes" ]; then
                echo "$tool on $name: $got of $bytes bytes" >&2
                failed[$tool]=1; continue
            fi
            local user sys rss
            read -r user sys rss < "$work/time"
            awk -v t="$tool" -v a="$start" -v b="$end" -v u="$user" -v s="$sys" -v k="$rss" \
                'BEGIN { printf "%s %.3f %.2f %.1f\n", t, b - a, u + s, k / 1024 }' >> "$runs"
        done
    done
    local results=() count mid line
    for tool in "${tools[@]}"; do
        if [ -n "${failed[$tool]:-}" ]; then results+=("$tool fail"); continue; fi
        count=$(grep -c "^$tool " "$runs" || true)
        mid=$(((count + 1) / 2))
        line=$(grep "^$tool " "$runs" | sort -k2,2g | sed -n "${mid}p")
        results+=("$line")
        median["$name/$tool"]=$(cut -d' ' -f2 <<< "$line")
        peak["$name/$tool"]=$(cut -d' ' -f4 <<< "$line")
    done
    local fastest
    fastest=$(printf '%s\n' "${results[@]}" | awk '$2 != "fail" { print $2 }' | sort -g | head -1)
    for r in "${results[@]}"; do
        # shellcheck disable=SC2086
        set -- $r
        if [ "$2" = fail ]; then printf '%-14s %-13s %9s\n' "$name" "$1" failed; continue; fi
        awk -v c="$name" -v t="$1" -v w="$2" -v u="$3" -v m="$4" -v b="$fastest" \
            'BEGIN { printf "%-14s %-13s %9.2f %9s %10s %7.2f\n", c, t, w, u, m, (b > 0 ? w / b : 1) }'
    done
}

# case CASE JOBS BYTES LIST TOOL...: measure when the case is wanted.
run_case() {
    wanted "$1" || return 0
    measure "$@"
}

# goal_line TEXT VALUE LIMIT: "goal TEXT = VALUE (≤LIMIT)" and whether it is met.
goal_line() {
    awk -v t="$1" -v v="$2" -v l="$3" \
        'BEGIN { printf "goal %s = %.2f (≤%.2f)  %s\n", t, v, l, (v <= l ? "met" : "missed") }'
}

# small_goals SCHEME: the goal lines of the small cases of a scheme.
small_goals() {
    local c=small-$1
    any_wanted "$c" "$c-j1" || return 0
    local j1=${median["$c-j1/rakuda-cli"]:-}
    local curl1=${median["$c-j1/curl"]:-}
    local j3=${median["$c/rakuda-cli"]:-}
    if [ -n "$j1" ] && [ -n "$curl1" ]; then
        goal_line "$c: j1 (t-0.3)/curl1" "$(awk -v a="$j1" -v b="$curl1" 'BEGIN { print (a - 0.3) / b }')" 1.20
    else
        echo "goal $c: j1 (t-0.3)/curl1 = n/a (needs rakuda-cli and curl in $c-j1)"
    fi
    if [ -n "$j1" ] && [ -n "$j3" ]; then
        local floor
        floor=$(awk -v a="$j1" 'BEGIN { printf "%.3f", (a - 0.3 + 2.4) / 3 }')
        printf 'goal %s: floor (t1-0.3+2.4)/3 = %.2f s\n' "$c" "$floor"
        goal_line "$c: j3/floor" "$(awk -v a="$j3" -v b="$floor" 'BEGIN { print a / b }')" 1.15
        awk -v c="$c" -v a="$j3" -v b="$j1" 'BEGIN {
            printf "goal %s: j3 %.2f s not slower than j1 %.2f s  %s\n", c, a, b, (a <= b ? "met" : "missed") }'
    else
        echo "goal $c: j3/floor = n/a (needs rakuda-cli in $c and $c-j1)"
    fi
}

# fast_goal CASE LIMIT: rakuda-fast's time in CASE to curl's.
fast_goal() {
    wanted "$1" || return 0
    local fast=${median["$1/rakuda-fast"]:-} curl=${median["$1/curl"]:-}
    if [ -n "$fast" ] && [ -n "$curl" ]; then
        goal_line "$1: rakuda-fast/curl" "$(awk -v a="$fast" -v b="$curl" 'BEGIN { print a / b }')" "$2"
    else
        echo "goal $1: rakuda-fast/curl = n/a (needs rakuda-cli with --no-start-delay and curl)"
    fi
}

small_bytes=$((SMALL_COUNT * SMALL_KIB << 10))
tools=(rakuda-bench)
[ $have_cli = 1 ] && tools+=(rakuda-cli)
[ $have_fast = 1 ] && tools+=(rakuda-fast)
tools+=(curl wget aria2c)
for scheme in http https; do
    base=${!scheme}
    list big-$scheme "$base" big.bin
    run_case "big-$scheme" 1 $((BIG_MIB << 20)) "$work/big-$scheme.list" "${tools[@]}"
    # shellcheck disable=SC2086
    list three-$scheme "$base" $three_files
    run_case "three-$scheme" 3 $((3 * THREE_MIB << 20)) "$work/three-$scheme.list" "${tools[@]}"
    # shellcheck disable=SC2086
    list small-$scheme "$base" $small_files
    run_case "small-$scheme" 3 $small_bytes "$work/small-$scheme.list" "${tools[@]}"
    run_case "small-$scheme-j1" 1 $small_bytes "$work/small-$scheme.list" "${tools[@]}"
    small_goals "$scheme"
    fast_goal "small-$scheme" 0.75
done
list ftp "$ftp" three1.bin
run_case ftp 1 $((THREE_MIB << 20)) "$work/ftp.list" "${tools[@]}"
fast_goal ftp 0.8

if wanted rtt20; then
    rtt_files=$(head -n "$RTT_COUNT" <<< "$small_files")
    if [ $have_fast = 0 ]; then
        printf '%-14s %-13s %9s\n' rtt20 rakuda-fast "skipped (needs rakuda-cli with --no-start-delay)"
    elif ! rtt_up; then
        rtt_down
        printf '%-14s %-13s %9s\n' rtt20 all "skipped (needs root, ip, vde_switch, wirefilter)"
    else
        # shellcheck disable=SC2086
        list rtt20 "$rtt_base" $rtt_files
        in_ns=$rtt_ns-cli run_case rtt20 3 $(($(wc -l <<< "$rtt_files") * SMALL_KIB << 10)) \
            "$work/rtt20.list" rakuda-fast rakuda-cli curl
        fast_goal rtt20 1.0
        rtt_down
    fi
fi

# window_case CASE BYTES LIST
window_case() {
    local name=$1 bytes=$2 list=$3
    wanted "$name" || return 0
    if [ $have_window = 0 ]; then
        printf '%-14s %-13s %9s\n' "$name" rakuda-window "skipped (needs $app and rakuda-cli sets)"
        return 0
    fi
    if ! new_store; then
        printf '%-14s %-13s %9s\n' "$name" rakuda-window failed "$name" cli-sets-run failed
        return 0
    fi
    measure "$name" 3 "$bytes" "$list" rakuda-window cli-sets-run
    local window=${median["$name/rakuda-window"]:-} sets=${median["$name/cli-sets-run"]:-}
    if [ -n "$window" ] && [ -n "$sets" ]; then
        goal_line "$name: window/sets-run" "$(awk -v a="$window" -v b="$sets" 'BEGIN { print a / b }')" 1.25
    else
        echo "goal $name: window/sets-run = n/a (a tool failed)"
    fi
}
window_case window-small $small_bytes "$work/small-http.list"
window_case window-three $((3 * THREE_MIB << 20)) "$work/three-http.list"

# window_start_run LIST: one run of the window on the set of LIST; "SECONDS KIB" (to the
# first request, peak), or "fail".
window_start_run() {
    prepare rakuda-window "$1" || { echo fail; return; }
    : > "$work/arrivals.log"
    local start=$EPOCHREALTIME rc=0 first
    # A run with missing files ends with exit 1.
    /usr/bin/time -f "%M" -o "$work/time" timeout -k 5 $limit \
        sh -c "$(command_of rakuda-window 3 "$1")" > "$work/log" 2>&1 || rc=$?
    first=$(awk '/^REQUEST / { print $4; exit }' "$work/arrivals.log")
    if [ "$rc" -gt 1 ] || [ -z "$first" ]; then echo fail; return; fi
    awk -v a="$start" -v f="$first" -v k="$(tail -1 "$work/time")" 'BEGIN { printf "%.3f %d\n", f - a, k }'
}

if wanted window-start; then
    if [ $have_window = 0 ]; then
        printf '%-14s %-13s %9s\n' window-start rakuda-window "skipped (needs $app and rakuda-cli sets)"
    elif new_store; then
        /usr/bin/python3 "$here/../tests/peers/fault_server.py" --root "$root" \
            --log "$work/arrivals.log" > "$work/arrivals.port" &
        arrivals_pid=$!
        for _ in $(seq 200); do [ -s "$work/arrivals.port" ] && break; sleep 0.05; done
        arrivals=http://127.0.0.1:$(awk '{ print $2 }' "$work/arrivals.port")
        {
            for i in 0 1 2; do echo "$arrivals/status=404/first$i.bin"; done
            seq 3 $((WINDOW_URLS - 1)) | sed "s|.*|$http/missing/start/f&.bin|"
        } > "$work/start.list"
        : > "$work/start.runs"
        for _ in $(seq "$REPS"); do window_start_run "$work/start.list" >> "$work/start.runs"; done
        kill "$arrivals_pid" 2> /dev/null || true
        wait "$arrivals_pid" 2> /dev/null || true
        arrivals_pid=""
        if grep -q fail "$work/start.runs"; then
            printf '%-14s %-13s %9s\n' window-start rakuda-window failed; tail -5 "$work/log" >&2
        else
            # The median of each column on its own (of an even REPS the lower middle one).
            median_of() { sort -g -k"$1,$1" "$work/start.runs" | sed -n "$(((REPS + 1) / 2))p" | cut -d' ' -f"$1"; }
            first=$(median_of 1)
            peak_mib=$(awk -v k="$(median_of 2)" 'BEGIN { printf "%.1f", k / 1024 }')
            printf '%-14s %-13s %d URLs: first request %.3f s, peak %s MiB\n' window-start \
                rakuda-window "$WINDOW_URLS" "$first" "$peak_mib"
            goal_line "window-start: first request s" "$first" 1
            goal_line "window-start: peak MiB" "$peak_mib" 120
        fi
    fi
fi

if wanted retry-503 && [ $have_cli = 1 ]; then
    for i in $(seq "$RETRY_URLS"); do echo "$fault/status=503/r$i.bin"; done > "$work/retry.list"
    measure retry-503 3 0 "$work/retry.list" cli-no-log cli-text-log cli-html-log
    for tool in cli-no-log cli-text-log cli-html-log; do
        if [ -n "${peak["retry-503/$tool"]:-}" ]; then
            goal_line "retry-503: $tool peak MiB" "${peak["retry-503/$tool"]}" 32
        else
            echo "goal retry-503: $tool peak MiB = n/a (the tool failed)"
        fi
    done
fi

# memory_list N FILE: N URLs, the thousandth of every thousand one of the 1-byte files, the
# others missing.
memory_list() {
    awk -v n="$1" -v b="$http" 'BEGIN {
        for (i = 0; i < n; i++) {
            if (i % 1000 == 999) printf "%s/tiny/t%d.bin\n", b, int(i / 1000) % 1000
            else printf "%s/missing/dir/file%07d.jpg\n", b, i
        }
    }' > "$2"
}

# memory_peak N: "KiB KiB KiB", the peaks of sets new -i, sets run and get -i on N URLs in a
# store of their own; "fail" when one exits otherwise than with 0 or 1 (a run with 404s
# fails).
memory_peak() {
    local n=$1 dir=$work/memory-$1 peaks="" step
    rm -rf "$dir" && mkdir -p "$dir/store/config" "$dir/store/data" "$dir/store/run" "$dir/out"
    chmod 700 "$dir/store/run"
    memory_list "$n" "$dir/list"
    local env="env HOME=$dir/store XDG_CONFIG_HOME=$dir/store/config XDG_DATA_HOME=$dir/store/data XDG_RUNTIME_DIR=$dir/store/run"
    for step in "sets new bench -o $dir/out -i $dir/list" "sets run bench" \
        "get -o $dir/out --no-log -i $dir/list"; do
        local rc=0
        # shellcheck disable=SC2086
        /usr/bin/time -f "%M" -o "$dir/time" timeout -k 5 $limit $env "$cli" $step \
            > "$work/log" 2>&1 || rc=$?
        if [ "$rc" -gt 1 ]; then
            echo "rakuda-cli $step on $n URLs: exit $rc" >&2; tail -5 "$work/log" >&2
            echo fail; rm -rf "$dir"; return
        fi
        peaks+="$(tail -1 "$dir/time") "
    done
    rm -rf "$dir"
    echo "$peaks"
}

if wanted list-memory && [ $have_sets = 1 ]; then
    base=$(memory_peak 10)
    for n in $MEMORY_SIZES; do
        peaks=$(memory_peak "$n")
        if [ "$base" = fail ] || [ "$peaks" = fail ]; then
            echo "goal list-memory $n: bytes/URL = n/a (a command failed)"
            continue
        fi
        k=0
        for tool in sets-new sets-run get; do
            k=$((k + 1))
            b=$(cut -d' ' -f$k <<< "$base") p=$(cut -d' ' -f$k <<< "$peaks")
            awk -v t="$tool" -v n="$n" -v p="$p" -v b="$b" \
                'BEGIN { printf "list-memory %-9s %8d URLs: peak %7.1f MiB, on ten %5.1f MiB\n", t, n, p / 1024, b / 1024 }'
            goal_line "list-memory $n: $tool bytes/URL" "$(awk -v p="$p" -v b="$b" -v n="$n" 'BEGIN { print (p - b) * 1024 / n }')" 1024
        done
    done
fi

# ratio_goal TEXT A B LIMIT: the goal line of median A / median B.
ratio_goal() {
    local a=${median["$2"]:-} b=${median["$3"]:-}
    if [ -n "$a" ] && [ -n "$b" ]; then
        goal_line "$1" "$(awk -v a="$a" -v b="$b" 'BEGIN { print a / b }')" "$4"
    else
        echo "goal $1 = n/a (a tool failed)"
    fi
}

split_bytes=$((SPLIT_MIB << 20))
if [ $have_cli = 1 ]; then
    list split-slow "$http/slow" split.bin
    if wanted split-slow; then
        measure split-slow 3 $split_bytes "$work/split-slow.list" rakuda-split curl aria2c-x3
        # At least 2.7 times as fast as curl: at most 1/2.7 of its time.
        ratio_goal "split-slow: rakuda-split/curl" split-slow/rakuda-split split-slow/curl 0.370
        ratio_goal "split-slow: rakuda-split/aria2c-x3" split-slow/rakuda-split split-slow/aria2c-x3 1.05
    fi
    list split-fast "$http" split.bin
    if wanted split-fast; then
        measure split-fast 3 $split_bytes "$work/split-fast.list" rakuda-split rakuda-cli
        ratio_goal "split-fast: split/one connection" split-fast/rakuda-split split-fast/rakuda-cli 1.00
    fi
fi

# split_resume: a split download killed at half and run again.
split_resume() {
    local url=$http/slow/split.bin file=$out/split.bin
    local get="env XDG_CONFIG_HOME=$work/home XDG_DATA_HOME=$work/home $cli get -o $out -j 3 --split 1 --policy overwrite --resume --no-log $url"
    rm -rf "$out" && mkdir -p "$out"
    $get > "$work/log" 2>&1 &
    local pid=$! on_disk=0
    # The file is sparse: its allocated blocks are the bytes written.
    while kill -0 $pid 2> /dev/null; do
        on_disk=$(($(stat -c %b "$file" 2> /dev/null || echo 0) * 512))
        [ $on_disk -ge $((split_bytes / 2)) ] && break
        sleep 0.05
    done
    kill -9 $pid 2> /dev/null || true
    wait $pid 2> /dev/null || true
    on_disk=$(($(stat -c %b "$file") * 512))
    [ -f "$file.rkpart" ] || { echo "split-resume: no control file after the kill" >&2; return 1; }
    : > "$slow_log"
    local start=$EPOCHREALTIME end
    $get > "$work/log" 2>&1 || { echo "split-resume: the second run failed:" >&2; tail -5 "$work/log" >&2; return 1; }
    end=$EPOCHREALTIME
    # nginx logs an answer when its connection is done with it.
    sleep 1
    local sent missing=$((split_bytes - on_disk))
    sent=$(awk '{ s += $NF } END { print s + 0 }' "$slow_log")
    awk -v a="$start" -v b="$end" -v m="$missing" -v s="$sent" \
        'BEGIN { printf "%-14s %-13s %9.2f   missing %d bytes, sent %d bytes\n", "split-resume", "rakuda-split", b - a, m, s }'
    goal_line "split-resume: sent/missing" "$(awk -v s="$sent" -v m="$missing" 'BEGIN { print s / m }')" 1.10
    if [ "$(sha256sum < "$file")" = "$(sha256sum < "$root/split.bin")" ] && [ ! -e "$file.rkpart" ]; then
        echo "goal split-resume: sha256 equal  met"
    else
        echo "goal split-resume: sha256 equal  missed"
    fi
}
if wanted split-resume && [ $have_cli = 1 ]; then split_resume || echo "split-resume failed"; fi
