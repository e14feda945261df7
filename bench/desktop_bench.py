#!/usr/bin/python3
"""Start-up, memory, bridge and idle figures of Morvane Desktop against a bare WebKitGTK floor.

Run by run.sh inside its own X server and D-Bus session; see README.md for the method. Every
program it starts gets a process group of its own (WebKit's helpers join it), and the whole group
is killed afterwards, so nothing outlives a run. Program and floor runs alternate, so a change in
the machine's load during the run falls on both alike.
"""

from __future__ import annotations

import ctypes
import ctypes.util
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

WINDOW_TITLE = b"Morvane Desktop"
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def env_int(name: str, default: int) -> int:
    return int(os.environ.get(name, default))


STARTUP_RUNS = env_int("STARTUP_RUNS", 10)
MEMORY_RUNS = env_int("MEMORY_RUNS", 3)
BRIDGE_RUNS = env_int("BRIDGE_RUNS", 3)
IDLE_BEFORE_PSS = env_int("IDLE_BEFORE_PSS", 10)
IDLE_SECONDS = env_int("IDLE_SECONDS", 30)
LAUNCH_TIMEOUT = 120


# --- X11, through libX11 itself so that nothing beyond the X server's own library is needed ---

class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("client", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
                ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong), ("class_", ctypes.c_int),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class X11:
    CLIENT_MESSAGE = 33
    IS_VIEWABLE = 2

    def __init__(self) -> None:
        lib = ctypes.CDLL(ctypes.util.find_library("X11"))
        lib.XOpenDisplay.restype = ctypes.c_void_p
        lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        lib.XDefaultRootWindow.restype = ctypes.c_ulong
        lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        lib.XInternAtom.restype = ctypes.c_ulong
        lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        lib.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                   ctypes.POINTER(ctypes.c_uint)]
        lib.XGetWindowProperty.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
            ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ubyte))]
        lib.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                             ctypes.POINTER(XWindowAttributes)]
        lib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                   ctypes.POINTER(XEvent)]
        lib.XFree.argtypes = [ctypes.c_void_p]
        lib.XFlush.argtypes = [ctypes.c_void_p]
        lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        lib.XSetErrorHandler.restype = ctypes.c_void_p
        self.lib = lib
        self.display = lib.XOpenDisplay(None)
        if not self.display:
            raise RuntimeError("cannot open the X display")
        # A window can vanish between listing and asking; that must not end the run.
        self._ignore = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
        lib.XSetErrorHandler(self._ignore)
        self.root = lib.XDefaultRootWindow(self.display)
        self.net_wm_pid = lib.XInternAtom(self.display, b"_NET_WM_PID", 0)
        self.wm_name = lib.XInternAtom(self.display, b"WM_NAME", 0)
        self.wm_protocols = lib.XInternAtom(self.display, b"WM_PROTOCOLS", 0)
        self.wm_delete = lib.XInternAtom(self.display, b"WM_DELETE_WINDOW", 0)

    def _property(self, window: int, atom: int) -> bytes | None:
        actual_type, actual_format = ctypes.c_ulong(), ctypes.c_int()
        count, after = ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.POINTER(ctypes.c_ubyte)()
        status = self.lib.XGetWindowProperty(self.display, window, atom, 0, 1024, 0, 0,
                                             ctypes.byref(actual_type), ctypes.byref(actual_format),
                                             ctypes.byref(count), ctypes.byref(after),
                                             ctypes.byref(data))
        if status != 0 or not data:
            return None
        size = count.value * (ctypes.sizeof(ctypes.c_long) if actual_format.value == 32
                              else actual_format.value // 8)
        value = ctypes.string_at(data, size)
        self.lib.XFree(data)
        return value

    def top_windows(self, pids: set[int]) -> list[tuple[int, bytes, bool]]:
        """(window, title, viewable) for each top-level window whose _NET_WM_PID is in `pids`."""
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.lib.XQueryTree(self.display, self.root, ctypes.byref(root), ctypes.byref(parent),
                                   ctypes.byref(children), ctypes.byref(count)):
            return []
        windows = [children[i] for i in range(count.value)]
        if children:
            self.lib.XFree(children)
        found = []
        for window in windows:
            pid = self._property(window, self.net_wm_pid)
            if pid is None or int.from_bytes(pid[:4], "little") not in pids:
                continue
            attributes = XWindowAttributes()
            if not self.lib.XGetWindowAttributes(self.display, window, ctypes.byref(attributes)):
                continue
            title = self._property(window, self.wm_name) or b""
            found.append((window, title, attributes.map_state == self.IS_VIEWABLE))
        return found

    def request_close(self, window: int) -> None:
        """What a window manager sends when the user clicks the close button."""
        event = XEvent()
        event.client.type = self.CLIENT_MESSAGE
        event.client.window = window
        event.client.message_type = self.wm_protocols
        event.client.format = 32
        event.client.data[0] = self.wm_delete
        event.client.data[1] = 0  # CurrentTime
        self.lib.XSendEvent(self.display, window, 0, 0, ctypes.byref(event))
        self.lib.XSync(self.display, 0)


# --- processes ---------------------------------------------------------------------------

def group_pids(pgid: int) -> list[int]:
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            stat = Path(f"/proc/{entry}/stat").read_text()
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        if int(fields[2]) == pgid and fields[0] != "Z":
            pids.append(int(entry))
    return pids


def process_name(pid: int) -> str:
    try:
        return Path(f"/proc/{pid}/comm").read_text().strip()
    except OSError:
        return "?"


def rollup_kib(pid: int, *keys: str) -> int:
    total = 0
    try:
        for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
            if line.split(":")[0] in keys:
                total += int(line.split()[1])
    except OSError:
        pass
    return total


def pss_kib(pid: int) -> int:
    return rollup_kib(pid, "Pss")


def uss_kib(pid: int) -> int:
    """Pages no other process maps: unlike Pss, not moved by whatever else runs on the machine."""
    return rollup_kib(pid, "Private_Clean", "Private_Dirty")


def process_cpu_seconds(pid: int) -> float | None:
    """utime + stime of the whole process, threads that have ended included."""
    try:
        stat = Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return None
    fields = stat[stat.rindex(")") + 2:].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def thread_counters(pid: int) -> dict[int, tuple[int, int, int]]:
    """Per thread: (ns on a CPU, voluntary switches, involuntary switches)."""
    counters = {}
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return counters
    for task in tasks:
        try:
            run_ns = int(Path(f"/proc/{pid}/task/{task}/schedstat").read_text().split()[0])
            voluntary = involuntary = 0
            for line in Path(f"/proc/{pid}/task/{task}/status").read_text().splitlines():
                if line.startswith("voluntary_ctxt_switches"):
                    voluntary = int(line.split()[1])
                elif line.startswith("nonvoluntary_ctxt_switches"):
                    involuntary = int(line.split()[1])
        except (OSError, ValueError, IndexError):
            continue
        counters[int(task)] = (run_ns, voluntary, involuntary)
    return counters


class IdleMeter:
    """CPU time and context switches of a process group over a span.

    CPU time comes from each process's utime+stime, which keeps the time of threads that have
    ended. Context switches are only kept per thread, so threads are sampled twice a second and
    their increases added up: a thread born between samples counts from zero, one that ends
    loses at most its last half second."""

    def __init__(self, pgid: int):
        self.pgid = pgid
        self.cpu_start = {pid: process_cpu_seconds(pid) for pid in group_pids(pgid)}
        self.threads = {(pid, tid): c for pid in self.cpu_start for tid, c in thread_counters(pid).items()}
        self.run_ns = self.voluntary = self.involuntary = 0
        self.per_process: dict[int, list] = {}

    def sample(self) -> None:
        for pid in group_pids(self.pgid):
            row = self.per_process.setdefault(pid, [process_name(pid), 0, 0, 0])
            for tid, now in thread_counters(pid).items():
                before = self.threads.get((pid, tid), (0, 0, 0))
                run, vol, invol = (max(0, a - b) for a, b in zip(now, before))
                self.run_ns += run
                self.voluntary += vol
                self.involuntary += invol
                row[1] += run
                row[2] += vol
                row[3] += invol
                self.threads[(pid, tid)] = now

    def cpu_seconds(self) -> float:
        total = 0.0
        for pid in group_pids(self.pgid):
            now = process_cpu_seconds(pid)
            if now is not None:
                total += now - (self.cpu_start.get(pid) or 0.0)
        return total


class Launch:
    """One program start in a fresh profile, in a process group of its own."""

    def __init__(self, argv: list[str]):
        self.home = Path(tempfile.mkdtemp(prefix="morvane-bench-"))
        env = dict(os.environ)
        for name, sub in (("HOME", "home"), ("XDG_CONFIG_HOME", "config"),
                          ("XDG_DATA_HOME", "data"), ("XDG_CACHE_HOME", "cache"),
                          ("XDG_STATE_HOME", "state")):
            env[name] = str(self.home / sub)
            (self.home / sub).mkdir()
        self.log = open(self.home / "stderr.log", "w+")
        self.started_ns = time.monotonic_ns()
        self.process = subprocess.Popen(argv, env=env, stdout=subprocess.PIPE, stderr=self.log,
                                        start_new_session=True, text=True)
        self.pgid = self.process.pid

    def line(self, prefix: str) -> str:
        deadline = time.monotonic() + LAUNCH_TIMEOUT
        while time.monotonic() < deadline:
            text = self.process.stdout.readline()
            if not text:
                break
            if text.startswith(prefix + " "):
                return text[len(prefix) + 1:].strip()
        self.log.seek(0)
        raise RuntimeError(f"no '{prefix}' line; stderr: {self.log.read()[-2000:]}")

    def stop(self) -> None:
        try:
            os.killpg(self.pgid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait()
        # Helpers that were still starting may linger for a moment after their parent.
        for _ in range(50):
            if not group_pids(self.pgid):
                break
            try:
                os.killpg(self.pgid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            time.sleep(0.05)
        self.process.stdout.close()
        self.log.close()
        shutil.rmtree(self.home, ignore_errors=True)


# --- the four measurements ---------------------------------------------------------------

def percentile(values: list[float], q: float) -> float:
    ordered = sorted(values)
    index = max(0, min(len(ordered) - 1, int(round(q * len(ordered) + 0.5)) - 1))
    return ordered[index]


def interleaved(runs: int):
    """Program and floor alternately, each going first in every other round."""
    for i in range(runs):
        yield from ((i, "program"), (i, "floor")) if i % 2 == 0 else ((i, "floor"), (i, "program"))


def group_cpu_seconds(pgid: int) -> float:
    return sum(process_cpu_seconds(pid) or 0.0 for pid in group_pids(pgid))


def startup(cmd: dict) -> dict:
    times = {"program": [], "floor": []}
    cpu = {"program": [], "floor": []}
    breakdown = {"program": [], "floor": []}
    late = {"program": 0, "floor": 0}
    for side in ("program", "floor"):  # warm-up: the page cache and the session's services
        launch = Launch(cmd[side]["startup"])
        try:
            launch.line("first_status")
        finally:
            launch.stop()
    for i, side in interleaved(STARTUP_RUNS):
        launch = Launch(cmd[side]["startup"])
        try:
            stamp, verdict = launch.line("first_status").split()
            seconds = (int(stamp) * 1000 - launch.started_ns) / 1e9
            spent = group_cpu_seconds(launch.pgid)
            by_process = {f"{process_name(pid)}[{pid}]": process_cpu_seconds(pid)
                          for pid in group_pids(launch.pgid)}
        finally:
            launch.stop()
        times[side].append(seconds)
        cpu[side].append(spent)
        breakdown[side].append(by_process)
        late[side] += verdict != '"shown"'
        note = "" if verdict == '"shown"' else " (late probe)"
        print(f"  start-up {side:7} run {i + 1}: {seconds:.3f} s, CPU {spent:.2f} s{note}", flush=True)
    return {side: {"median": statistics.median(v), "min": min(v), "max": max(v), "runs": v,
                   "cpu_median": statistics.median(cpu[side]), "cpu_by_process": breakdown[side],
                   "late": late[side]}
            for side, v in times.items()}


def wait_for_window(launch: Launch, x11: X11, side: str) -> float:
    deadline = time.monotonic() + LAUNCH_TIMEOUT
    while not any(viewable and title == WINDOW_TITLE
                  for _, title, viewable in x11.top_windows(set(group_pids(launch.pgid)))):
        if time.monotonic() > deadline or launch.process.poll() is not None:
            raise RuntimeError(f"{side}: the window never appeared")
        time.sleep(0.05)
    return (time.monotonic_ns() - launch.started_ns) / 1e9


def memory_and_idle(cmd: dict, x11: X11) -> dict:
    """Program and floor run at the same time, so both meet the same machine.

    Pss splits each shared page among all processes that map it, so it moves whenever anything
    else on the machine maps the same libraries (on a shared machine, other WebKit programs come
    and go). Measured together, the two trees see the same sharers at the same moment."""
    results = {"program": [], "floor": []}
    for i in range(MEMORY_RUNS):
        order = ("program", "floor") if i % 2 == 0 else ("floor", "program")
        launches = {}
        try:
            for side in order:
                launches[side] = Launch(cmd[side]["idle"])
            shown_after = {side: wait_for_window(launches[side], x11, side) for side in order}
            time.sleep(IDLE_BEFORE_PSS)
            memory = {}
            for side in order:
                pids = group_pids(launches[side].pgid)
                memory[side] = {
                    "pss": {pid: (process_name(pid), pss_kib(pid)) for pid in pids},
                    "uss": sum(uss_kib(pid) for pid in pids),
                    "rss": sum(rollup_kib(pid, "Rss") for pid in pids),
                }
            for side in order:
                for window, _, viewable in x11.top_windows(set(group_pids(launches[side].pgid))):
                    if viewable:
                        x11.request_close(window)
            time.sleep(3)  # let the hide and whatever it sets off settle
            still_shown = {side: sum(viewable for _, _, viewable in
                                     x11.top_windows(set(group_pids(launches[side].pgid))))
                           for side in order}
            meters = {side: IdleMeter(launches[side].pgid) for side in order}
            began = time.monotonic()
            while time.monotonic() - began < IDLE_SECONDS:
                time.sleep(0.5)
                for meter in meters.values():
                    meter.sample()
            cpu = {side: meters[side].cpu_seconds() for side in order}
            span = time.monotonic() - began
            hidden_pss = {side: sum(pss_kib(pid) for pid in group_pids(launches[side].pgid))
                          for side in order}
        finally:
            for launch in launches.values():
                launch.stop()
        for side in order:
            meter = meters[side]
            pss = memory[side]["pss"]
            record = {
                "pss_mib": sum(kib for _, kib in pss.values()) / 1024,
                "uss_mib": memory[side]["uss"] / 1024,
                "rss_mib": memory[side]["rss"] / 1024,
                "pss_by_process": {f"{name}[{pid}]": round(kib / 1024, 1)
                                   for pid, (name, kib) in pss.items()},
                "hidden_pss_mib": hidden_pss[side] / 1024,
                "cpu_percent": 100 * cpu[side] / span,
                "run_percent": 100 * meter.run_ns / 1e9 / span,
                "wakeups_per_s": (meter.voluntary + meter.involuntary) / span,
                "voluntary_per_s": meter.voluntary / span,
                "windows_left_shown": still_shown[side],
                "window_after_s": shown_after[side],
                "by_process": {f"{name}[{pid}]": {"run_ms": round(run / 1e6, 2), "voluntary": vol,
                                                  "involuntary": invol}
                               for pid, (name, run, vol, invol) in meter.per_process.items()},
            }
            results[side].append(record)
            print(f"  memory/idle {side:7} run {i + 1}: Pss {record['pss_mib']:.1f} MiB "
                  f"(USS {record['uss_mib']:.1f}, Rss {record['rss_mib']:.1f}), "
                  f"idle CPU {record['cpu_percent']:.3f} % (schedstat {record['run_percent']:.3f} %), "
                  f"{record['wakeups_per_s']:.1f} switches/s, windows left shown {still_shown[side]}",
                  flush=True)
    summary = {}
    for side, records in results.items():
        summary[side] = {key: statistics.median(r[key] for r in records)
                         for key in ("pss_mib", "uss_mib", "rss_mib", "hidden_pss_mib", "cpu_percent",
                                     "run_percent", "wakeups_per_s", "voluntary_per_s")}
        summary[side]["runs"] = records
    return summary


def bridge(cmd: dict) -> dict:
    results = {"program": [], "floor": []}
    for i, side in interleaved(BRIDGE_RUNS):
        launch = Launch(cmd[side]["bridge"])
        try:
            launch.line("first_status")
            data = json.loads(launch.line("round_trips"))
        finally:
            launch.stop()
        times = data["times"]
        results[side].append({"times": times, "batch_mean": data["batchMean"],
                              "resolution": data["resolution"]})
        print(f"  bridge {side:7} run {i + 1}: median {statistics.median(times):.3f} ms, "
              f"p99 {percentile(times, 0.99):.3f} ms, mean {statistics.mean(times):.3f} ms, "
              f"batch mean {data['batchMean']:.3f} ms",
              flush=True)
    summary = {}
    for side, runs in results.items():
        pooled = [t for run in runs for t in run["times"]]
        summary[side] = {"median": statistics.median(pooled), "p99": percentile(pooled, 0.99),
                         "mean": statistics.mean(pooled),
                         "batch_mean": statistics.median(r["batch_mean"] for r in runs),
                         "per_run_median": [statistics.median(r["times"]) for r in runs],
                         "calls": len(pooled)}
    return summary


def main() -> int:
    try:
        os.dup2(3, 2)  # run.sh hands over the terminal's stderr there
        os.close(3)
    except OSError:
        pass
    build = Path(sys.argv[1]).resolve()
    program = build / "morvane-desktop"
    host = build / "bench" / "morvane_bench_host"
    floor = build / "bench" / "morvane_bench_floor"
    for path in (program, host, floor):
        if not os.access(path, os.X_OK):
            print(f"missing {path}: build the project with Google Benchmark installed", file=sys.stderr)
            return 2
    cmd = {
        "program": {"startup": [str(host), "startup"], "bridge": [str(host), "bridge"],
                    "idle": [str(program)]},
        "floor": {"startup": [str(floor), "startup"], "bridge": [str(floor), "bridge"],
                  "idle": [str(floor), "idle"]},
    }
    wanted = set(sys.argv[2:]) or {"startup", "memory", "bridge"}
    x11 = X11()
    load_before = os.getloadavg()
    results = {}
    if "startup" in wanted:
        print(f"start-up: {STARTUP_RUNS} runs each", flush=True)
        results["startup"] = startup(cmd)
    if "memory" in wanted:
        print(f"memory and idle: {MEMORY_RUNS} runs each", flush=True)
        results["memory"] = memory_and_idle(cmd, x11)
    if "bridge" in wanted:
        print(f"bridge: {BRIDGE_RUNS} runs each", flush=True)
        results["bridge"] = bridge(cmd)
    load_after = os.getloadavg()

    rows = []
    if "startup" in results:
        p, f = results["startup"]["program"]["median"], results["startup"]["floor"]["median"]
        rows.append(("start-up to first status, median", f"{p:.3f} s", f"{f:.3f} s",
                     f"<= 1.1 x floor ({1.1 * f:.3f} s)", p <= 1.1 * f))
        rows.append(("  CPU time of the tree until then", f"{results['startup']['program']['cpu_median']:.2f} s",
                     f"{results['startup']['floor']['cpu_median']:.2f} s", "", None))
        rows.append(("  fastest run", f"{results['startup']['program']['min']:.3f} s",
                     f"{results['startup']['floor']['min']:.3f} s", "", None))
    if "memory" in results:
        p, f = results["memory"]["program"], results["memory"]["floor"]
        rows.append(("Pss of process tree after idle", f"{p['pss_mib']:.1f} MiB",
                     f"{f['pss_mib']:.1f} MiB", f"<= floor + 10 MiB ({f['pss_mib'] + 10:.1f})",
                     p["pss_mib"] <= f["pss_mib"] + 10))
        rows.append(("  private (USS) of the same", f"{p['uss_mib']:.1f} MiB", f"{f['uss_mib']:.1f} MiB",
                     "", None))
        rows.append(("  resident (Rss) of the same", f"{p['rss_mib']:.1f} MiB", f"{f['rss_mib']:.1f} MiB",
                     "", None))
        rows.append(("idle CPU (utime+stime), hidden, % of a core", f"{p['cpu_percent']:.3f} %",
                     f"{f['cpu_percent']:.3f} %", f"<= floor + 0.1 ({f['cpu_percent'] + 0.1:.3f})",
                     p["cpu_percent"] <= f["cpu_percent"] + 0.1))
        rows.append(("  same, from schedstat run time (ns)", f"{p['run_percent']:.3f} %",
                     f"{f['run_percent']:.3f} %", "", None))
        rows.append(("  wake-ups (all context switches)/s", f"{p['wakeups_per_s']:.1f}",
                     f"{f['wakeups_per_s']:.1f}", "", None))
        rows.append(("  of which voluntary (sleeps)/s", f"{p['voluntary_per_s']:.1f}",
                     f"{f['voluntary_per_s']:.1f}", "", None))
        rows.append(("  Pss after the hidden idle", f"{p['hidden_pss_mib']:.1f} MiB",
                     f"{f['hidden_pss_mib']:.1f} MiB", "", None))
    if "bridge" in results:
        p, f = results["bridge"]["program"], results["bridge"]["floor"]
        rows.append(("bridge round trip, median", f"{p['median']:.3f} ms", f"{f['median']:.3f} ms",
                     f"<= 1.3 x floor ({1.3 * f['median']:.3f} ms)", p["median"] <= 1.3 * f["median"]))
        rows.append(("  99th percentile", f"{p['p99']:.3f} ms", f"{f['p99']:.3f} ms", "", None))
        rows.append(("  mean of the timed calls", f"{p['mean']:.3f} ms", f"{f['mean']:.3f} ms", "", None))
        rows.append(("  mean of an untimed batch", f"{p['batch_mean']:.3f} ms", f"{f['batch_mean']:.3f} ms",
                     "", None))

    print()
    print(f"load average before {load_before[0]:.2f}, after {load_after[0]:.2f} "
          f"({os.cpu_count()} CPUs)")
    header = ("figure", "program", "floor", "goal", "met")
    widths = [max(len(str(r[c])) for r in rows + [header]) for c in range(4)]
    print("| " + " | ".join(h.ljust(w) for h, w in zip(header, widths + [4])) + " |")
    print("|" + "|".join("-" * (w + 2) for w in widths + [4]) + "|")
    for row in rows:
        met = "" if row[4] is None else ("yes" if row[4] else "NO")
        print("| " + " | ".join(str(c).ljust(w) for c, w in zip(row[:4], widths)) + f" | {met:4} |")
    out = os.environ.get("BENCH_JSON")
    if out:
        for part in results.get("bridge", {}).values():
            part.pop("times", None)
        Path(out).write_text(json.dumps(results, indent=1))
    return 0


if __name__ == "__main__":
    sys.exit(main())
