#!/bin/sh
# Feeds the probe's navigation, external and trusted-download modes a few URLs and compares every
# answer line.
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
pilot=https://workspace.morvane.test/desktop-updates/pilot
downloads="$pilot/Morvane_1.2.3_x64-setup.exe
https://workspace.morvane.test:443/desktop-updates/pilot/_x64-setup.exe
$pilot/old/../M_x64-setup.exe
$pilot/../M_x64-setup.exe
$pilot/%2e%2e/M_x64-setup.exe
$pilot/..\\M_x64-setup.exe
$pilot/M_x64-setup.exe?
$pilot/M_x64-setup.exe#
https://u:p@workspace.morvane.test/desktop-updates/pilot/M_x64-setup.exe
https://workspace.morvane.test:8443/desktop-updates/pilot/M_x64-setup.exe
http://workspace.morvane.test/desktop-updates/pilot/M_x64-setup.exe
https://evil.test/desktop-updates/pilot/M_x64-setup.exe
$pilot/M_1.2.3_x64_en-US.msi
$pilot/%2e%2e/pilot/A_x64-setup.exe
$pilot/..%2fA_x64-setup.exe
$pilot/a%2F..%2FA_x64-setup.exe
$pilot/..%5CA_x64-setup.exe
$pilot/%2E/A_x64-setup.exe
$pilot/old\\..\\A_x64-setup.exe
$pilot/A_x64-$(printf '\t')setup.exe
$pilot/A%20B_x64-setup.exe"
trusted=$(printf '%s\n' "$downloads" | "$probe" trusted-download)
expected_trusted='{"trusted":true}
{"trusted":true}
{"trusted":true}
{"trusted":false}
{"trusted":false}
{"trusted":false}
{"trusted":false}
{"trusted":false}
{"trusted":false}
{"trusted":false}
{"trusted":false}
{"trusted":false}
{"trusted":false}
{"trusted":false}
{"trusted":false}
{"trusted":false}
{"trusted":false}
{"trusted":false}
{"trusted":false}
{"trusted":false}
{"trusted":true}'
status=0
[ "$navigation" = "$expected_navigation" ] || { echo "navigation mode:"; echo "$navigation"; status=1; }
[ "$external" = "$expected_external" ] || { echo "external mode:"; echo "$external"; status=1; }
[ "$trusted" = "$expected_trusted" ] || { echo "trusted-download mode:"; echo "$trusted"; status=1; }
exit $status
