"""The Windows update path end to end, under Wine, against the demo workspace's update channel.

In a private network and mount namespace, the build's workspace host (workspace.morvane.test)
names 127.0.0.1, where demo/site_server.py serves the demo channel on 443 with a certificate of a
throwaway authority; the test adds that authority to the Wine prefix's trusted roots. The channel
serves the stand-in's setup programs the Windows build made (MORVANE_DEMO_WINDOWS_INSTALLERS), in
a channel made by the Windows build's own channel tool (morvane-channel.exe, run in the same
prefix), as a workspace team makes a release's.
For each scenario the server starts anew and the test program (update_path_test.cpp) runs the
matching test, all in the one Wine prefix: the older version stays installed until the last.

    update_path.py PREFIX TEST_PROGRAM INSTALLERS_FOLDER CHANNEL_TOOL

Ends with 77 (skipped) where no private network can be made.
"""

from __future__ import annotations

import json
import os
import shlex
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
REPOSITORY = HERE.parents[1]
sys.path.insert(0, str(REPOSITORY / "tests" / "harness"))
import private_network  # noqa: E402
from tls_files import make_tls_files  # noqa: E402

WORKSPACE_HOST = "workspace.morvane.test"
INSIDE = "MORVANE_UPDATE_PATH_INSIDE"
SKIPPED = 77
# Scenario, the test that meets it, and whether the installer may be asked for.
CASES = (
    ("windows-tampered", "UpdatePath.ATamperedInstaller*", True),
    ("windows-untrusted-url", "UpdatePath.AnInstallerNamedOnAnotherHost*", False),
    ("newer", "UpdatePath.TheNewerVersion*", True),
)


def set_up_network(folder: Path) -> None:
    """Loopback up, an address beyond it (see private_network.GLOBAL_ADDRESS), and a hosts file
    that names the workspace host, over the machine's."""
    hosts = folder / "hosts"
    hosts.write_text(f"127.0.0.1 localhost {WORKSPACE_HOST}\n::1 localhost ip6-localhost\n")
    for argv in (["ip", "link", "set", "lo", "up"],
                 ["ip", "addr", "add", private_network.GLOBAL_ADDRESS, "dev", "lo"],
                 ["mount", "--bind", str(hosts), str(private_network.HOSTS_FILE)]):
        subprocess.run(argv, check=True, timeout=30)


def serve(folder: Path, tls, scenario: str, installers: str, tool: list[str]) -> tuple[subprocess.Popen, Path]:
    log = folder / f"requests-{scenario}.jsonl"
    read, write = os.pipe()
    demo = REPOSITORY / "demo"
    server = subprocess.Popen(
        [sys.executable, str(demo / "site_server.py"), "--site", str(demo / "workspace"),
         "--routes", str(demo / "workspace_routes.py"), "--cert", str(tls.server_cert),
         "--key", str(tls.server_key), "--log", str(log), "--listen", "https:127.0.0.1:443",
         "--ready-fd", str(write)],
        env=dict(os.environ, MORVANE_DEMO_UPDATE_SCENARIO=scenario,
                 MORVANE_DEMO_WINDOWS_INSTALLERS=installers, MORVANE_CHANNEL_TOOL=shlex.join(tool)),
        pass_fds=(write,))
    os.close(write)
    with os.fdopen(read) as said:
        if said.readline().strip() != "ready":
            server.kill()
            raise RuntimeError(f"the demo server did not start for {scenario}")
    return server, log


def installer_requests(log: Path) -> list[str]:
    if not log.exists():
        return []
    seen = [json.loads(line) for line in log.read_text().splitlines()]
    return [r["path"] for r in seen if r["path"].startswith("/desktop-updates/pilot/")]


def inside(prefix: str, program: str, installers: str, tool_program: str) -> int:
    # The channel tool is the Windows build's, run in the test's own prefix.
    tool = ["bash", str(REPOSITORY / "scripts" / "wine-run.sh"), prefix, tool_program]
    with tempfile.TemporaryDirectory(prefix="morvane-update-path-") as name:
        folder = Path(name)
        set_up_network(folder)
        tls = make_tls_files(folder / "tls", [WORKSPACE_HOST])
        # Wine shows the host's file system as drive Z:.
        env = dict(os.environ, MORVANE_TEST_CA="Z:" + str(tls.ca_cert).replace("/", "\\"))
        failed = 0
        for scenario, test, may_fetch in CASES:
            server, log = serve(folder, tls, scenario, installers, tool)
            try:
                # The update runs passive, showing its progress: Wine's window driver needs a display.
                result = subprocess.run(["xvfb-run", "-a", "bash", str(REPOSITORY / "scripts" / "wine-run.sh"), prefix,
                                         program, f"--gtest_filter={test}"], env=env, timeout=600)
            finally:
                server.terminate()
                server.wait(timeout=30)
            fetched = installer_requests(log)
            print(f"{scenario}: test status {result.returncode}, installer requests {fetched}", flush=True)
            if result.returncode != 0:
                failed = 1
            if not may_fetch and fetched:
                print(f"{scenario}: the installer was asked for although its location is not trusted", flush=True)
                failed = 1
            if may_fetch and len(fetched) != 1:
                print(f"{scenario}: the installer was not asked for exactly once", flush=True)
                failed = 1
        subprocess.run(["bash", str(REPOSITORY / "scripts" / "wine-run.sh"), prefix, "--stop"], check=False)
        return failed


def main() -> int:
    prefix, program, installers, tool = sys.argv[1:5]
    if os.environ.get(INSIDE) == "1":
        return inside(prefix, program, installers, tool)
    reason = private_network.unavailable_reason()
    if reason:
        print(f"skipped: {reason}")
        return SKIPPED
    # A wineserver of this prefix left outside would serve the programs started inside, in the
    # machine's own network.
    subprocess.run(["bash", str(REPOSITORY / "scripts" / "wine-run.sh"), prefix, "--stop"], check=False)
    unshare = ["unshare", *private_network.unshare_options(), "--"]
    return subprocess.run([*unshare, sys.executable, __file__, *sys.argv[1:]],
                          env=dict(os.environ, **{INSIDE: "1"})).returncode


if __name__ == "__main__":
    sys.exit(main())
