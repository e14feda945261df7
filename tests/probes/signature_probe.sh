#!/bin/sh
# Runs signature_probe on the minisign fixtures: what it prints and how it exits.
set -eu
probe=$1
fixtures=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
key=$fixtures/demo-channel.pub
installer=$fixtures/demo-installer.bin
# The installer with its first byte changed.
{ printf 'X'; tail -c +2 "$installer"; } >"$work/altered.bin"
cmp -s "$installer" "$work/altered.bin" && { echo "the altered copy equals the installer"; exit 1; }

status=0
# expect NAME EXIT_STATUS OUTPUT -- ARGS...
expect() {
  name=$1 want_status=$2 want_output=$3
  shift 4
  got_status=0
  got_output=$("$probe" "$@" 2>"$work/stderr") || got_status=$?
  if [ "$got_status" != "$want_status" ] || [ "$got_output" != "$want_output" ]; then
    echo "$name: exit $got_status, printed '$got_output' (expected exit $want_status, '$want_output')"
    status=1
  fi
  if [ "$want_status" = 2 ] && ! grep -q '^usage: signature_probe ' "$work/stderr"; then
    echo "$name: no usage message"
    status=1
  fi
}

valid='{"valid":true}'
invalid='{"valid":false}'
expect "prehashed" 0 "$valid" -- "$key" "$installer" "$fixtures/demo-installer.bin.minisig"
expect "legacy" 0 "$valid" -- "$key" "$installer" "$fixtures/demo-installer.legacy.minisig"
expect "empty file" 0 "$valid" -- "$key" "$fixtures/empty.bin" "$fixtures/empty.bin.minisig"
expect "other key pair" 0 "$valid" -- "$fixtures/other-channel.pub" "$installer" \
  "$fixtures/demo-installer.other-key.minisig"
expect "signed with another key" 0 "$invalid" -- "$key" "$installer" \
  "$fixtures/demo-installer.other-key.minisig"
expect "altered file, prehashed" 0 "$invalid" -- "$key" "$work/altered.bin" \
  "$fixtures/demo-installer.bin.minisig"
expect "altered file, legacy" 0 "$invalid" -- "$key" "$work/altered.bin" \
  "$fixtures/demo-installer.legacy.minisig"
expect "key and signature swapped" 0 "$invalid" -- "$fixtures/demo-installer.bin.minisig" \
  "$installer" "$key"
expect "no arguments" 2 "" --
expect "two arguments" 2 "" -- "$key" "$installer"
expect "four arguments" 2 "" -- "$key" "$installer" "$fixtures/demo-installer.bin.minisig" x
expect "missing file" 2 "" -- "$key" "$work/missing.bin" "$fixtures/demo-installer.bin.minisig"
# A regular file used as a folder fails for root too.
expect "unreadable signature" 2 "" -- "$key" "$installer" "$installer/sig"
expect "folder as file" 2 "" -- "$key" "$work" "$fixtures/demo-installer.bin.minisig"
exit $status
