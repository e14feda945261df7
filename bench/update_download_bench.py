#!/usr/bin/python3
"""Peak memory of Morvane Desktop while it downloads and verifies a large update.

    bench/update_download_bench.py BUILD_DIR        (MORVANE_BENCH_INSTALLER_MIB=200 by default)

The program starts in the demo workspace's private network (tests/harness) with a channel that
offers a signed installer of that size (update_download_routes.py). The channel holds its manifest
back until the program has settled; then the program's idle resident size is read, its peak
counter reset (/proc/PID/clear_refs), the manifest released, and the peak read again once the
installer is held. The goal: the peak stays within 1.25 x the installer's size above the idle
figure. This measures memory only: the time it prints is when the resident size was seen to hold
the installer (read every 0.25 s), a bound, not a timing; download_bench (signature.sh) times the
transfer and the verification.
"""

from __future__ import annotations

import os
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests" / "harness"))
sys.path.insert(0, str(HERE))
from demo_workspace import DemoWorkspace  # noqa: E402
from desktop_bench import Launch  # noqa: E402
from polling import poll  # noqa: E402
from private_desktop import PrivateDesktop, exit_on_signals  # noqa: E402
from update_download_routes import INSTALLER_PATH  # noqa: E402

SETTLE_SECONDS = 8


def status_kib(pid: int, key: str) -> int:
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith(key + ":"):
            return int(line.split()[1])
    raise RuntimeError(f"no {key} in /proc/{pid}/status")


def main() -> int:
    program = Path(sys.argv[1]).resolve() / "morvane-desktop"
    mib = int(os.environ.setdefault("MORVANE_BENCH_INSTALLER_MIB", "200"))
    exit_on_signals()
    with PrivateDesktop("morvane-bench-") as desktop:
        go_file = desktop.root / "release-manifest"
        desktop.env["MORVANE_BENCH_GO_FILE"] = str(go_file)
        desktop.env["MORVANE_BENCH_INSTALLER_MIB"] = str(mib)
        desktop.start_display()
        desktop.start_bus(usual_services=True)
        workspace = DemoWorkspace(desktop, extra_routes=(HERE / "update_download_routes.py",))
        launch = Launch([str(program)], desktop.env, desktop.enter)
        try:
            pid = launch.process.pid
            time.sleep(SETTLE_SECONDS)
            idle_kib = status_kib(pid, "VmRSS")
            Path(f"/proc/{pid}/clear_refs").write_text("5")  # resets VmHWM to the current size
            started = time.monotonic()
            go_file.touch()
            poll("the installer to be served", lambda: workspace.requests(INSTALLER_PATH) or None, 300)
            # The held installer is the last thing to arrive; verification follows its last byte
            # within milliseconds, and the peak is read after that.
            poll("the installer to be held", lambda: status_kib(pid, "VmRSS") >= idle_kib + mib * 1024 or None, 300)
            seconds = time.monotonic() - started
            # The peak is a high-water mark, so reading it later loses nothing; the wait lets the
            # verification (milliseconds after the last byte) end before it is read.
            time.sleep(1)
            peak_kib = status_kib(pid, "VmHWM")
            held_kib = status_kib(pid, "VmRSS")
        finally:
            launch.stop()
    size_kib = mib * 1024
    above = peak_kib - idle_kib
    print(f"installer: {mib} MiB; seen held after {seconds:.1f} s (resident size read every 0.25 s; "
          f"load {os.getloadavg()[0]:.1f})")
    print(f"idle resident: {idle_kib / 1024:.1f} MiB; peak: {peak_kib / 1024:.1f} MiB; "
          f"resident afterwards (update held): {held_kib / 1024:.1f} MiB")
    ok = above <= 1.25 * size_kib
    print(f"peak above idle: {above / 1024:.1f} MiB = {above / size_kib:.3f} x the installer "
          f"(goal <= 1.25 x): {'met' if ok else 'MISSED'}")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
