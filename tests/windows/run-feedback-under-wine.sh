#!/usr/bin/env bash
# Starts one stand-in feedback service per mode on loopback, runs the given
# command (the Windows feedback test under Wine) with their ports in
# ZQ2_STANDIN_PORTS, then checks that nothing reached the plain http:// port
# a redirect pointed at. Run inside with-test-ca.sh, so that the stand-ins'
# certificate is trusted (Wine takes its root certificates from the
# system's, which there hold only the throwaway CA).
set -euo pipefail

if [ -n "${ZQ2_NO_TEST_CA:-}" ] || [ -z "${ZQ2_TEST_CERT:-}" ]; then
    exec "$@" # the tests skip themselves
fi

standin="$(cd "$(dirname "$0")/../.." && pwd)/tools/feedback-standin/zq2-feedback-standin.py"
key=0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef
modes=(ok deep-nesting huge-length huge-body trickle stall redirect-http redirect-https empty-body invalid-utf8 plain-text)

work="$(mktemp -d)"
pids=()
cleanup() {
    kill "${pids[@]}" 2> /dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

for mode in "${modes[@]}"; do
    /usr/bin/python3 "$standin" --cert "$ZQ2_TEST_CERT" --key "$ZQ2_TEST_CERT_KEY" --signing-key "$key" \
        --mode "$mode" --record "$work/$mode.jsonl" > "$work/$mode.port" &
    pids+=($!)
done

ports=""
for mode in "${modes[@]}"; do
    for _ in $(seq 100); do
        [ -s "$work/$mode.port" ] && break
        sleep 0.1
    done
    ports+="$mode:$(head -n 1 "$work/$mode.port");"
done

ZQ2_STANDIN_PORTS="$ports" ZQ2_STANDIN_KEY="$key" "$@"

if grep -q '"PLAIN"' "$work/redirect-http.jsonl" 2> /dev/null; then
    echo "run-feedback-under-wine.sh: a redirect was followed to plain http://" >&2
    exit 1
fi
