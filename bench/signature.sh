#!/bin/sh
# The installer signature check against the minisign tool, on a 100 MiB file made here and signed
# with the demo channel's key (never committed; removed at the end).
#
#   bench/signature.sh BUILD_DIR [ROUNDS]
#
# 1. Whole processes, taking turns: signature_probe KEY FILE SIG against minisign -Vm FILE -x SIG
#    -p KEY, for a prehashed and a legacy signature; ROUNDS (10) timed rounds after one warm-up.
# 2. signature_bench on the same files: the last piece to the verdict, and the check in-process.
# 3. download_bench on the same file: download and verification through the updater's pass,
#    beside the transfer into the buffer and the digest alone (a third signature, naming no file).
set -eu
build=$1
rounds=${2:-10}
root=$(cd "$(dirname "$0")/.." && pwd)
channel=$root/tests/fixtures/update-channel
probe=$build/tests/probes/signature_probe
bench=$build/bench/signature_bench
download=$build/bench/download_bench
for program in "$probe" "$bench" "$download"; do
  [ -x "$program" ] || { echo "$program is not built" >&2; exit 2; }
done
command -v minisign >/dev/null || { echo "minisign is not installed" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file=$work/installer.bin
head -c 104857600 /dev/urandom >"$file"
# The demo key has no password; an empty line answers a prompt should the tool ask anyway.
echo | minisign -S -s "$channel/demo-channel.key" -m "$file" -x "$file.minisig" \
  -t "file:installer.bin" >/dev/null
echo | minisign -S -l -s "$channel/demo-channel.key" -m "$file" -x "$work/installer.legacy.minisig" \
  -t "file:installer.bin legacy" >/dev/null
echo | minisign -S -s "$channel/demo-channel.key" -m "$file" -x "$work/installer.download.minisig" \
  -t "benchmark installer" >/dev/null

echo "== whole processes, $rounds rounds each, 100 MiB, page cache warm"
/usr/bin/python3 - "$rounds" "$probe" "$channel/demo-channel.pub" "$file" "$file.minisig" \
  "$work/installer.legacy.minisig" <<'PY'
import os, statistics, subprocess, sys, time

rounds, probe, key, file, prehashed, legacy = int(sys.argv[1]), *sys.argv[2:]


def run(command):
    """Wall and CPU (user + sys) seconds of one run, and what it printed."""
    start = time.perf_counter()
    child = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    out = child.stdout.read()
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        sys.exit(f"{command[0]} exited with {status}")
    return wall, usage.ru_utime + usage.ru_stime, out


for name, signature in (("prehashed", prehashed), ("legacy", legacy)):
    ours = [probe, key, file, signature]
    tool = ["minisign", "-Vm", file, "-x", signature, "-p", key, "-q"]
    if run(ours)[2].strip() != b'{"valid":true}':
        sys.exit(f"the probe does not accept the {name} signature")
    run(tool)
    figures = {"probe": [], "minisign": []}
    for i in range(rounds):
        pair = (("probe", ours), ("minisign", tool))
        for who, command in pair if i % 2 == 0 else reversed(pair):
            figures[who].append(run(command)[:2])
    med = {who: (statistics.median(w for w, _ in runs), statistics.median(c for _, c in runs))
           for who, runs in figures.items()}
    ratios = [p[0] / m[0] for p, m in zip(figures["probe"], figures["minisign"])]
    print(f"{name:9} probe    wall {med['probe'][0] * 1000:7.1f} ms  cpu {med['probe'][1] * 1000:7.1f} ms")
    print(f"{name:9} minisign wall {med['minisign'][0] * 1000:7.1f} ms  cpu {med['minisign'][1] * 1000:7.1f} ms")
    print(f"{name:9} wall probe/minisign, median of the rounds: {statistics.median(ratios):.2f}"
          f" (min {min(ratios):.2f}, max {max(ratios):.2f})")
PY

echo "== in-process"
"$bench" "$channel/demo-channel.pub" "$file" "$file.minisig" "$work/installer.legacy.minisig" \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

echo "== download and verification, in-process"
"$download" "$channel/demo-channel.pub" "$file" "$work/installer.download.minisig" \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
