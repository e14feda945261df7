#!/usr/bin/env bash
# A setup program built with a signing certificate is signed, and so is the program it installs.
# The certificate is a throwaway one made here, with a name of this run's own, so what verifies is
# what this run signed.
#   signed_setup.sh BUILD_DIR TARGET SETUP.exe CERT_DIR UNSIGNED_SETUP.exe WINE_RUN PREFIX
set -euo pipefail
build_dir=$1 target=$2 setup=$3 cert_dir=$4 unsigned=$5 wine_run=$6 prefix=$7

name="Morvane throwaway signing $$-$RANDOM"
mkdir -p "$cert_dir"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=$name" \
  -addext extendedKeyUsage=codeSigning -keyout "$cert_dir/key.new" -out "$cert_dir/cert.new" 2>/dev/null
mv "$cert_dir/key.new" "$cert_dir/key.pem"
mv "$cert_dir/cert.new" "$cert_dir/cert.pem"
# The build signs with the certificate it is given: a new one makes it sign again.
cmake --build "$build_dir" --target "$target" >/dev/null

verified_by_this_run() {
  local report
  if ! report=$(osslsigncode verify -CAfile "$cert_dir/cert.pem" -in "$1" 2>&1); then
    echo "$1 does not verify: $report" >&2
    return 1
  fi
  grep -q "Signature verification: ok" <<<"$report" && grep -q "Subject: /CN=$name" <<<"$report" || {
    echo "$1 is not signed by this run's certificate: $report" >&2
    return 1
  }
}

verified_by_this_run "$setup"
# What the build makes without a certificate is not signed at all.
if osslsigncode verify -in "$unsigned" >/dev/null 2>&1; then
  echo "$unsigned, built without a certificate, verifies as signed" >&2
  exit 1
fi

# Signed, the setup program still installs (NSIS checks its own data), and the program it
# installs is the signed one.
bash "$wine_run" "$prefix" --fresh
trap 'bash "$wine_run" "$prefix" --stop' EXIT
bash "$wine_run" "$prefix" "$setup" /S
installed=$(find "$prefix/drive_c/users" -maxdepth 5 -path '*/AppData/Local/Morvane/morvane-desktop.exe' | head -n 1)
if [ -z "$installed" ]; then
  echo "the signed setup program installed no program" >&2
  exit 1
fi
verified_by_this_run "$installed"
echo "signed: $setup and the program it installs, by $name"
