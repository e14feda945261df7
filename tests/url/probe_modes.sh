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
# This build's rule, the Linux one: its package's suffix.
downloads="$pilot/morvane-desktop_1.2.3_amd64.deb
https://workspace.morvane.test:443/desktop-updates/pilot/_amd64.deb
$pilot/old/../m_amd64.deb
$pilot/../m_amd64.deb
$pilot/%2e%2e/m_amd64.deb
$pilot/..\\m_amd64.deb
$pilot/m_amd64.deb?
$pilot/m_amd64.deb#
https://u:p@workspace.morvane.test/desktop-updates/pilot/m_amd64.deb
https://workspace.morvane.test:8443/desktop-updates/pilot/m_amd64.deb
http://workspace.morvane.test/desktop-updates/pilot/m_amd64.deb
https://evil.test/desktop-updates/pilot/m_amd64.deb
$pilot/Morvane_1.2.3_x64-setup.exe
$pilot/M_1.2.3_x64_en-US.msi
$pilot/%2e%2e/pilot/A_amd64.deb
$pilot/..%2fA_amd64.deb
$pilot/a%2F..%2FA_amd64.deb
$pilot/..%5CA_amd64.deb
$pilot/%2E/A_amd64.deb
$pilot/old\\..\\A_amd64.deb
$pilot/A_$(printf '\t')amd64.deb
$pilot/A%20B_amd64.deb"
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
{"trusted":false}
{"trusted":true}'
status=0
[ "$navigation" = "$expected_navigation" ] || { echo "navigation mode:"; echo "$navigation"; status=1; }
[ "$external" = "$expected_external" ] || { echo "external mode:"; echo "$external"; status=1; }
[ "$trusted" = "$expected_trusted" ] || { echo "trusted-download mode:"; echo "$trusted"; status=1; }
exit $status
