"""A private desktop session for one end-to-end test.

Every test gets its own X server, its own D-Bus session bus (with the
accessibility bus activated on demand), fresh XDG folders and, optionally, a
stand-in for a panel's tray host.  Everything started here is torn down by
`close()`, including WebKit's helper processes, which outlive a killed parent.
"""

from __future__ import annotations

import ctypes
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import uuid
from pathlib import Path

HERE = Path(__file__).resolve().parent
PYTHON = sys.executable
# Tags every process of a session, so leftovers can be found by environment
# even after they were reparented away from their process group.
TAG_VARIABLE = "MORVANE_E2E_SESSION"
PR_SET_CHILD_SUBREAPER = 36
PR_SET_PDEATHSIG = 1
_LIBC = ctypes.CDLL(None, use_errno=True)

# Variables that would point the program at the developer's real desktop or
# change its look; the session supplies its own or none.
_SCRUBBED = (
    "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS",
    "AT_SPI_BUS_ADDRESS", "NO_AT_BRIDGE", "GTK_THEME", "GDK_BACKEND",
    "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE", "DESKTOP_SESSION",
    "SESSION_MANAGER", "XDG_CONFIG_DIRS", "GTK_USE_PORTAL",
)

_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:dir={socket_dir}</listen>
  <auth>EXTERNAL</auth>
  <servicedir>{service_dir}</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""

# Only the accessibility bus is activatable: portals, dconf and the like
# would otherwise start on demand, mount FUSE file systems in the runtime
# folder and make runs depend on what the machine happens to have.
_A11Y_SERVICE = """[D-BUS Service]
Name=org.a11y.Bus
Exec={launcher}
"""


class SessionError(AssertionError):
    """A failure of the program or of the session, with the context to debug it."""


def poll(what: str, probe, timeout: float = 30.0, interval: float = 0.25, describe=None):
    """Calls `probe` until it returns something truthy; fails with `what` otherwise."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        last = probe()
        if last:
            return last
        if time.monotonic() >= deadline:
            detail = describe() if describe else f"last value: {last!r}"
            raise SessionError(f"timed out after {timeout:.0f} s waiting for {what}; {detail}")
        time.sleep(interval)


def _become_subreaper() -> None:
    # Bus-activated services are orphaned when their bus dies; as subreaper
    # this process inherits and can reap them instead of leaving zombies.
    _LIBC.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)


def _die_with_parent() -> None:
    # Runs in the child between fork and exec: if the test process is killed
    # outright (a CTest timeout), its direct children go with it.
    _LIBC.prctl(PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)


def _tagged_pids(tag: str) -> list[int]:
    needle = f"{TAG_VARIABLE}={tag}".encode()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as environ:
                if needle in environ.read().split(b"\0"):
                    found.append(int(entry))
        except OSError:
            continue
    return found


def _is_zombie(pid: int) -> bool:
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


def _reap_children() -> None:
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


class Session:
    """One virtual display, one session bus and one copy of the program."""

    def __init__(self, program: str, name: str, tray_host: bool = True, extra_env: dict | None = None):
        self.program = str(Path(program).resolve())
        if not os.access(self.program, os.X_OK):
            raise SessionError(f"program not found or not executable: {self.program}")
        self.name = name
        self.tag = uuid.uuid4().hex
        # Short and under /tmp: the bus sockets live in here, and a Unix socket
        # path may not exceed 107 bytes.
        self.root = Path(tempfile.mkdtemp(prefix="me2e-", dir="/tmp"))
        (self.root / "test-name").write_text(name)
        self.logs = self.root / "logs"
        self.logs.mkdir()
        self._processes: list[subprocess.Popen] = []
        self.app: subprocess.Popen | None = None
        self.env = self._base_env(extra_env or {})
        self.display = ""
        self.bus_address = ""
        _become_subreaper()
        try:
            self._start_x()
            self._start_bus()
            if tray_host:
                self._start_tray_host()
        except BaseException:
            self.close()
            raise

    # ---- set-up -----------------------------------------------------------

    def _base_env(self, extra: dict) -> dict:
        env = {k: v for k, v in os.environ.items() if k not in _SCRUBBED}
        for variable in ("HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "XDG_DATA_HOME"):
            folder = self.root / variable.lower()
            folder.mkdir(mode=0o700)
            os.chmod(folder, 0o700)
            env[variable] = str(folder)
        env[TAG_VARIABLE] = self.tag
        env["GDK_BACKEND"] = "x11"
        env["GSETTINGS_BACKEND"] = "memory"
        env["LANG"] = env.get("LANG") or "C.UTF-8"
        env.update(extra)
        return env

    @property
    def config_dir(self) -> Path:
        return Path(self.env["XDG_CONFIG_HOME"]) / "app.morvane.desktop"

    def _spawn(self, argv, log_name: str, **kwargs) -> subprocess.Popen:
        log = open(self.logs / log_name, "ab")
        kwargs.setdefault("stdout", log)
        process = subprocess.Popen(argv, env=self.env, stderr=log, stdin=subprocess.DEVNULL,
                                   start_new_session=True, preexec_fn=_die_with_parent, **kwargs)
        log.close()
        self._processes.append(process)
        return process

    def _start_x(self) -> None:
        # -displayfd lets the server take the first free display number itself,
        # so tests running side by side never race for the same one.
        read_end, write_end = os.pipe()
        self._spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                     "-nolisten", "tcp", "-noreset"], "xvfb.log", pass_fds=(write_end,))
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 30
        os.set_blocking(read_end, False)
        while not number.endswith(b"\n"):
            if time.monotonic() > deadline:
                os.close(read_end)
                raise SessionError(f"Xvfb did not report a display within 30 s: {self.log_tail('xvfb.log')}")
            try:
                chunk = os.read(read_end, 32)
            except BlockingIOError:
                time.sleep(0.05)
                continue
            if not chunk:
                os.close(read_end)
                raise SessionError(f"Xvfb exited before reporting a display: {self.log_tail('xvfb.log')}")
            number += chunk
        os.close(read_end)
        self.display = f":{number.decode().strip()}"
        self.env["DISPLAY"] = self.display

    def _start_bus(self) -> None:
        bus_dir = self.root / "bus"
        service_dir = bus_dir / "services"
        service_dir.mkdir(parents=True)
        launcher = next((p for p in ("/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher")
                         if os.access(p, os.X_OK)), None)
        if launcher is None:
            raise SessionError("at-spi-bus-launcher not found; install at-spi2-core")
        (service_dir / "org.a11y.Bus.service").write_text(_A11Y_SERVICE.format(launcher=launcher))
        config = bus_dir / "session.conf"
        config.write_text(_BUS_CONFIG.format(socket_dir=bus_dir, service_dir=service_dir))
        bus = self._spawn(["dbus-daemon", f"--config-file={config}", "--nofork", "--print-address=1"],
                          "dbus.log", stdout=subprocess.PIPE)
        address = bus.stdout.readline().decode().strip()
        bus.stdout.close()
        if not address:
            raise SessionError(f"dbus-daemon gave no address: {self.log_tail('dbus.log')}")
        self.bus_address = address
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

    def _start_tray_host(self) -> None:
        watcher = self._spawn([PYTHON, str(HERE / "sni_watcher.py")], "sni_watcher.log", stdout=subprocess.PIPE)
        line = watcher.stdout.readline().decode().strip()
        watcher.stdout.close()
        if line != "ready":
            raise SessionError(f"tray host did not start: {line!r} {self.log_tail('sni_watcher.log')}")

    # ---- the program ------------------------------------------------------

    def launch(self, *args: str) -> subprocess.Popen:
        """Starts the program as a person would, in its own process group."""
        self.app = self._spawn([self.program, *args], "program.log")
        return self.app

    def launch_again(self, *args: str, timeout: float = 60.0) -> int:
        """Starts a second copy and returns its exit status once it has ended."""
        second = self._spawn([self.program, *args], "second-launch.log")
        try:
            return second.wait(timeout)
        except subprocess.TimeoutExpired:
            raise SessionError(f"a second launch was still running after {timeout:.0f} s; "
                               f"{self.log_tail('second-launch.log')}") from None

    def assert_running(self) -> None:
        if self.app is None:
            raise SessionError("the program was never launched")
        if self.app.poll() is not None:
            raise SessionError(f"the program exited with status {self.app.returncode}; {self.log_tail('program.log')}")

    def log_tail(self, log_name: str = "program.log", lines: int = 25) -> str:
        path = self.logs / log_name
        if not path.exists():
            return f"({log_name}: no output)"
        text = path.read_text(errors="replace").splitlines()[-lines:]
        return f"last lines of {log_name}:\n" + "\n".join(text)

    def run_tool(self, argv, timeout: float = 30.0, check: bool = True) -> subprocess.CompletedProcess:
        result = subprocess.run(argv, env=self.env, capture_output=True, text=True, timeout=timeout)
        if check and result.returncode != 0:
            raise SessionError(f"{' '.join(argv)} failed ({result.returncode}): {result.stderr.strip()}")
        return result

    def probe_page(self, *args: str, timeout: float = 60.0):
        """Runs the accessibility probe in a fresh process (see atspi_probe.py) and returns its JSON."""
        # A walk can trip over an object that vanished while the page
        # changed; that is worth one more look, a repeated failure is not.
        for _attempt in range(2):
            result = subprocess.run([PYTHON, str(HERE / "atspi_probe.py"), *args], env=self.env,
                                    capture_output=True, text=True, timeout=timeout)
            if result.returncode == 0:
                return json.loads(result.stdout)
            if args and args[0] == "act":
                break  # an action may have happened; repeating it could undo it
        raise SessionError(f"accessibility probe {' '.join(args)} failed: {result.stderr.strip()[-2000:]}")

    # ---- teardown ---------------------------------------------------------

    def close(self) -> None:
        """Stops everything this session started and waits until it is gone."""
        # The program first, so it never sees its display or bus vanish first.
        ordered = [p for p in self._processes if p is self.app] + \
                  [p for p in reversed(self._processes) if p is not self.app]
        for process in ordered:
            self._stop_group(process)
        self._sweep_tagged()
        _reap_children()
        leftovers = [pid for pid in _tagged_pids(self.tag) if not _is_zombie(pid)]
        if os.environ.get("MORVANE_E2E_KEEP") != "1":
            shutil.rmtree(self.root, ignore_errors=True)
        if leftovers:
            raise SessionError(f"processes of this session survived teardown: {leftovers}")

    @staticmethod
    def _signal_group(pgid: int, signum: int) -> None:
        try:
            os.killpg(pgid, signum)
        except (ProcessLookupError, PermissionError):
            pass

    def _stop_group(self, process: subprocess.Popen) -> None:
        # Each process was started as the leader of its own group.
        self._signal_group(process.pid, signal.SIGTERM)
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            self._signal_group(process.pid, signal.SIGKILL)
            process.wait(10)
        # Helpers in the group (WebKit's web and network processes) may
        # still be alive after their parent ended.
        self._signal_group(process.pid, signal.SIGKILL)

    def _sweep_tagged(self) -> None:
        deadline = time.monotonic() + 15
        while True:
            alive = [pid for pid in _tagged_pids(self.tag) if not _is_zombie(pid)]
            if not alive or time.monotonic() > deadline:
                return
            for pid in alive:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            _reap_children()
            time.sleep(0.1)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False
