"""A large update for the download benchmark (loaded by demo/site_server.py --routes).

The installer is a shell script padded with random bytes to MORVANE_BENCH_INSTALLER_MIB MiB (200
unless set), signed with the demo channel's key when the server starts. The manifest is held back
until the file named by MORVANE_BENCH_GO_FILE exists, so that the benchmark can take the program's
idle figure before the download begins.
"""

import base64
import json
import os
import subprocess
import tempfile
import time
from pathlib import Path

KEY = Path(__file__).resolve().parents[1] / "tests" / "fixtures" / "update-channel" / "demo-channel.key"
INSTALLER_PATH = "/desktop-updates/pilot/9.0.0/Morvane_9.0.0_x64-setup.exe"
ORIGIN = "https://workspace.morvane.test"


def make_signed_installer(mib: int) -> tuple[bytes, str]:
    folder = Path(tempfile.mkdtemp(prefix="morvane-bench-update-"))
    installer = folder / "installer"
    with open(installer, "wb") as out:
        out.write(b"#!/bin/sh\nexit 0\n")
        chunk = os.urandom(1 << 20)
        for _ in range(mib):
            out.write(chunk)
    subprocess.run(["minisign", "-S", "-s", str(KEY), "-m", str(installer), "-x", str(folder / "sig"),
                    "-t", "benchmark installer"], input=b"\n", check=True, capture_output=True)
    data = installer.read_bytes()
    signature = base64.b64encode((folder / "sig").read_bytes()).decode()
    for file in folder.iterdir():
        file.unlink()
    folder.rmdir()
    return data, signature


def routes(_site: Path) -> dict:
    data, signature = make_signed_installer(int(os.environ.get("MORVANE_BENCH_INSTALLER_MIB", "200")))
    go_file = Path(os.environ["MORVANE_BENCH_GO_FILE"])
    manifest = json.dumps({"version": "9.0.0", "url": ORIGIN + INSTALLER_PATH, "signature": signature}).encode()

    def held_manifest(_request):
        while not go_file.exists():
            time.sleep(0.1)
        return 200, {"Content-Type": "application/json"}, manifest

    return {
        "/desktop-updates/pilot.json": held_manifest,
        INSTALLER_PATH: lambda _request: (200, {"Content-Type": "application/octet-stream"}, data),
    }
