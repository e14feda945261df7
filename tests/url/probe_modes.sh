#!/bin/sh
# Feeds the probe's navigation and external modes a few URLs and compares every answer line.
set -eu
probe=$1
inputs='https://workspace.morvane.test/calls
https://workspace.morvane.test:8443/
http://workspace.morvane.test/
https://me@workspace.morvane.test/
tel:5550100
mailto:a@example.org?subject=x'
navigation=$(printf '%s\n' "$inputs" | "$probe" navigation)
external=$(printf '%s\n' "$inputs" | "$probe" external)
expected_navigation='{"verdict":"load"}
{"verdict":"external"}
{"verdict":"drop"}
{"verdict":"drop"}
{"verdict":"external"}
{"verdict":"drop"}'
expected_external='{"external":true}
{"external":true}
{"external":false}
{"external":false}
{"external":true}
{"external":false}'
status=0
[ "$navigation" = "$expected_navigation" ] || { echo "navigation mode:"; echo "$navigation"; status=1; }
[ "$external" = "$expected_external" ] || { echo "external mode:"; echo "$external"; status=1; }
exit $status
