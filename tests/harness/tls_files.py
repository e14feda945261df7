"""A certificate authority made for one desktop, the server certificate it signs, and a trust bundle.

Everything is made with openssl at run time in the desktop's own folder and goes with it; no
private key is ever kept in the repository. The authority's key is deleted as soon as it has
signed, so nothing else can ever be issued under it.
"""

from __future__ import annotations

import subprocess
from dataclasses import dataclass
from pathlib import Path

from polling import SessionError

SYSTEM_BUNDLE = Path("/etc/ssl/certs/ca-certificates.crt")
DAYS = "2"
_KEY = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"]


@dataclass(frozen=True)
class TlsFiles:
    ca_cert: Path
    server_cert: Path
    server_key: Path
    bundle: Path  # the machine's trusted authorities followed by ca_cert


def _openssl(*args: str) -> None:
    result = subprocess.run(["openssl", *args], capture_output=True, text=True, timeout=60)
    if result.returncode != 0:
        raise SessionError(f"openssl {args[0]} failed: {result.stderr.strip()}")


def make_tls_files(folder: Path, hosts: list[str]) -> TlsFiles:
    """A server certificate for `hosts` (its first name is the subject) and a bundle that trusts it."""
    if not SYSTEM_BUNDLE.is_file():
        raise SessionError(f"{SYSTEM_BUNDLE} is missing; install ca-certificates")
    folder.mkdir(mode=0o700)
    ca_key, ca_cert = folder / "ca.key", folder / "ca.crt"
    key, request, cert = folder / "server.key", folder / "server.csr", folder / "server.crt"
    extensions = folder / "server.ext"
    _openssl("req", "-x509", "-new", *_KEY, "-keyout", str(ca_key), "-out", str(ca_cert), "-days", DAYS,
             "-subj", "/CN=Morvane test authority (throwaway)",
             "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    _openssl("req", "-new", *_KEY, "-keyout", str(key), "-out", str(request), "-subj", f"/CN={hosts[0]}")
    extensions.write_text(f"subjectAltName={','.join('DNS:' + h for h in hosts)}\n"
                          "basicConstraints=critical,CA:FALSE\n"
                          "keyUsage=critical,digitalSignature\n"
                          "extendedKeyUsage=serverAuth\n")
    try:
        _openssl("x509", "-req", "-in", str(request), "-CA", str(ca_cert), "-CAkey", str(ca_key),
                 "-set_serial", "1", "-days", DAYS, "-extfile", str(extensions), "-out", str(cert))
    finally:
        ca_key.unlink(missing_ok=True)
    bundle = folder / "ca-certificates.crt"
    system = SYSTEM_BUNDLE.read_bytes()
    bundle.write_bytes(system + (b"" if system.endswith(b"\n") else b"\n") + ca_cert.read_bytes())
    return TlsFiles(ca_cert, cert, key, bundle)
