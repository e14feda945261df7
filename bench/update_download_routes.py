"""A large update for the download benchmark (loaded by demo/site_server.py --routes).

The installer is the demo channel's stand-in package padded with random bytes to
MORVANE_BENCH_INSTALLER_MIB MiB (200 unless set), signed by the channel tool as the demo channel signs its own
(demo/update_channel.py) when the server starts. The manifest is held back until the file named
by MORVANE_BENCH_GO_FILE exists, so that the benchmark can take the program's idle figure before
the download begins.
"""

import os
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "demo"))
import update_channel  # noqa: E402

VERSION = "9.0.0"
INSTALLER_PATH = update_channel.package_path(VERSION)
ORIGIN = f"https://{update_channel.DEFAULT_HOST}"


def routes(_site: Path) -> dict:
    mib = int(os.environ.get("MORVANE_BENCH_INSTALLER_MIB", "200"))
    data = update_channel.stand_in_package(VERSION) + os.urandom(mib << 20)
    signature = update_channel.sign(data, INSTALLER_PATH.rsplit("/", 1)[-1])
    entry = {"url": ORIGIN + INSTALLER_PATH, "signature": signature}
    manifest = update_channel.manifest(VERSION, {update_channel.LINUX_ENTRY: entry}, per_platform=False)
    go_file = Path(os.environ["MORVANE_BENCH_GO_FILE"])

    def held_manifest(_request):
        while not go_file.exists():
            time.sleep(0.1)
        return 200, update_channel.JSON_TYPE, manifest

    return {
        update_channel.MANIFEST_PATH: held_manifest,
        INSTALLER_PATH: lambda _request: (200, update_channel.INSTALLER_TYPE, data),
    }
