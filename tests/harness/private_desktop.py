"""A desktop of its own for a test or a benchmark run: virtual display, session bus, runtime folder.

Nothing the user has open takes part, and nothing started here outlives `close()`: every
process leads a process group of its own and carries the desktop's tag in its environment,
so WebKit's helpers, which outlive a killed parent, are found and ended too.
"""

from __future__ import annotations

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import uuid
from pathlib import Path

from polling import SessionError
from process_groups import stop_group
from process_tags import TAG_VARIABLE, die_with_parent, sweep_tagged
from session_bus import bus_config_arguments

# Variables that would point programs at the developer's real desktop or change their
# look; the desktop supplies its own or none.
SCRUBBED = (
    "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS",
    "AT_SPI_BUS_ADDRESS", "NO_AT_BRIDGE", "GTK_THEME", "GDK_BACKEND",
    "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE", "DESKTOP_SESSION",
    "SESSION_MANAGER", "XDG_CONFIG_DIRS", "GTK_USE_PORTAL",
)
XVFB_SCREEN = "1280x1024x24"
# Only how long a start that has failed takes to say so: a server that signs a large installer
# before it listens (the demo channel's oversized scenario) needs more than a display does.
_REPORT_TIMEOUT = 90.0


def exit_on_signals() -> None:
    """Makes SIGTERM, SIGHUP and SIGINT end the process through SystemExit.

    CTest and Ctrl+C stop a run with a signal; as an exception it lets every desktop's
    close() run, so no display or program is left over."""
    for signum in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
        signal.signal(signum, lambda number, _frame: sys.exit(128 + number))


class PrivateDesktop:
    """The display, bus and folders of one test or run; see the module's description."""

    def __init__(self, prefix: str):
        self.tag = uuid.uuid4().hex
        # Short and under /tmp: a private bus puts its socket in here, and a Unix socket
        # path may not exceed 107 bytes.
        self.root = Path(tempfile.mkdtemp(prefix=prefix, dir="/tmp"))
        self.logs = self.root / "logs"
        self.logs.mkdir()
        self._processes: list[subprocess.Popen] = []
        self.env = {k: v for k, v in os.environ.items() if k not in SCRUBBED}
        self.env[TAG_VARIABLE] = self.tag
        self.display = ""
        self.bus_address = ""
        # Put before every command started from now on; a private network sets it (see
        # private_network.py) so that the desktop's programs all run inside it.
        self.enter: list[str] = []
        self.runtime_dir = self.make_folder("XDG_RUNTIME_DIR")

    def make_folder(self, variable: str) -> Path:
        """A fresh folder inside the desktop, named by `variable` in everything started later."""
        folder = self.root / variable.lower()
        folder.mkdir(mode=0o700)
        os.chmod(folder, 0o700)  # mkdir's mode is narrowed by the umask, and XDG wants exactly 0700
        self.env[variable] = str(folder)
        return folder

    def command(self, argv) -> list[str]:
        """`argv` as it has to be started to run on this desktop."""
        return [*self.enter, *argv]

    def spawn(self, argv, log_name: str, **kwargs) -> subprocess.Popen:
        """Starts a process of the desktop's, leading its own group, output to a log of its own."""
        log = open(self.logs / log_name, "ab")
        kwargs.setdefault("stdout", log)
        process = subprocess.Popen(self.command(argv), env=self.env, stderr=log, stdin=subprocess.DEVNULL,
                                   start_new_session=True, preexec_fn=die_with_parent, **kwargs)
        log.close()
        self._processes.append(process)
        return process

    def log_tail(self, log_name: str, lines: int = 25) -> str:
        path = self.logs / log_name
        if not path.exists():
            return f"({log_name}: no output)"
        text = path.read_text(errors="replace").splitlines()[-lines:]
        return f"last lines of {log_name}:\n" + "\n".join(text)

    def spawn_reporting(self, argv, log_name: str) -> tuple[subprocess.Popen, str]:
        """Starts `argv`, with "{fd}" in it standing for a pipe, and returns the first line it writes there.

        The display and the bus pick their own address (a free display number, a socket name)
        and only then say it, so runs side by side never race for the same one; others say
        only that they are ready."""
        read_end, write_end = os.pipe()
        process = self.spawn([a.replace("{fd}", str(write_end)) for a in argv], log_name, pass_fds=(write_end,))
        os.close(write_end)
        os.set_blocking(read_end, False)
        deadline = time.monotonic() + _REPORT_TIMEOUT
        text = b""
        try:
            while not text.endswith(b"\n"):
                if time.monotonic() > deadline:
                    raise SessionError(f"{argv[0]} said nothing within {_REPORT_TIMEOUT:.0f} s: "
                                       f"{self.log_tail(log_name)}")
                try:
                    chunk = os.read(read_end, 256)
                except BlockingIOError:
                    time.sleep(0.05)
                    continue
                if not chunk:
                    raise SessionError(f"{argv[0]} exited before saying where it is: {self.log_tail(log_name)}")
                text += chunk
        finally:
            os.close(read_end)
        return process, text.decode().strip()

    def start_display(self, screen: str = XVFB_SCREEN) -> None:
        """A virtual display of its own, `screen` ("WIDTHxHEIGHTxDEPTH") large."""
        _, number = self.spawn_reporting(["Xvfb", "-displayfd", "{fd}", "-screen", "0", screen,
                                          "-nolisten", "tcp", "-noreset"], "xvfb.log")
        self.display = f":{number}"
        self.env["DISPLAY"] = self.display

    def start_bus(self, usual_services: bool = False) -> None:
        """A session bus for this desktop; see session_bus.py for which services it can start."""
        folder = self.root / "bus"
        folder.mkdir()
        _, self.bus_address = self.spawn_reporting(
            ["dbus-daemon", *bus_config_arguments(folder, usual_services), "--nofork", "--print-address={fd}"],
            "dbus.log")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address

    def _unmount_document_portal(self) -> None:
        # The usual services include the document portal, which mounts itself in the runtime
        # folder and, killed, stays mounted. Once its server is gone the mount cannot even be
        # stat'ed, so /proc/mounts is asked instead. Only this desktop's own folder is looked
        # at, whatever XDG_RUNTIME_DIR has been set to since.
        mount = f"{self.runtime_dir}/doc"
        if f" {mount} " not in Path("/proc/mounts").read_text():
            return
        for argv in (["fusermount", "-uz", mount], ["umount", "-l", mount]):
            try:
                if subprocess.run(argv, capture_output=True, timeout=30).returncode == 0:
                    return
            except (OSError, subprocess.TimeoutExpired):
                continue

    def close(self, first=(), keep_folder: bool = False) -> None:
        """Stops everything started here, `first` before the rest, and waits until it is gone."""
        ordered = [p for p in self._processes if p in first] + \
                  [p for p in reversed(self._processes) if p not in first]
        self._processes = []
        for process in ordered:
            stop_group(process)
        leftovers = sweep_tagged(self.tag)
        self._unmount_document_portal()
        if not keep_folder:
            shutil.rmtree(self.root, ignore_errors=True)
        if leftovers:
            raise SessionError(f"processes of this desktop survived teardown: {leftovers}")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False
