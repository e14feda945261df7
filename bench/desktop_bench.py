#!/usr/bin/python3
"""Start-up, memory, bridge, idle, workspace and update-check figures of Morvane Desktop against a bare floor.

Run by run.sh; see README.md for the method. It starts an X server and a D-Bus session of its
own (tests/harness, shared with the end-to-end tests). Every program it starts gets a process
group of its own (WebKit's helpers join it), and the whole group is killed afterwards, so nothing
outlives a run. Program and floor runs alternate, so a change in the machine's load during the
run falls on both alike.
"""

from __future__ import annotations

import json
import os
import queue
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

# The private display, session bus and process handling are shared with the end-to-end tests.
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "harness"))
from demo_workspace import DemoWorkspace  # noqa: E402
from polling import SessionError, poll  # noqa: E402
from private_desktop import PrivateDesktop, exit_on_signals  # noqa: E402
from private_network import unavailable_reason  # noqa: E402
from process_groups import group_members, stat_fields, stop_group  # noqa: E402
from x_windows import WINDOW_TITLE, XConnection  # noqa: E402
from update_check_routes import MANIFEST_PATH  # noqa: E402
from chromium_peer import CHROMIUM, PeerPage  # noqa: E402

HERE = Path(__file__).resolve().parent

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def env_int(name: str, default: int) -> int:
    return int(os.environ.get(name, default))


STARTUP_RUNS = env_int("STARTUP_RUNS", 10)
MEMORY_RUNS = env_int("MEMORY_RUNS", 5)
BRIDGE_RUNS = env_int("BRIDGE_RUNS", 5)
IDLE_BEFORE_PSS = env_int("IDLE_BEFORE_PSS", 10)
IDLE_SECONDS = env_int("IDLE_SECONDS", 30)
WORKSPACE_RUNS = env_int("WORKSPACE_RUNS", 10)
# Another build of the program to measure beside this one in the update part, such as one whose
# updater uses the other HTTPS client.
UPDATE_COMPARE = os.environ.get("UPDATE_COMPARE", "")
SMAPS_DIR = Path(os.environ["BENCH_SMAPS"]) if os.environ.get("BENCH_SMAPS") else None
LAUNCH_TIMEOUT = 120
# Chromium's app window as the peer in the start-up and memory parts, where Chromium is installed;
# CHROMIUM_PEER=0 leaves it out.
CHROMIUM_PEER = os.environ.get("CHROMIUM_PEER", "1") != "0" and CHROMIUM is not None


# --- processes ---------------------------------------------------------------------------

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
    fields = stat_fields(pid)
    return None if fields is None else (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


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
        self.cpu_start = {pid: process_cpu_seconds(pid) for pid in group_members(pgid)}
        self.threads = {(pid, tid): c for pid in self.cpu_start for tid, c in thread_counters(pid).items()}
        self.run_ns = self.voluntary = self.involuntary = 0
        self.per_process: dict[int, list] = {}

    def sample(self) -> None:
        for pid in group_members(self.pgid):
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
        for pid in group_members(self.pgid):
            now = process_cpu_seconds(pid)
            if now is not None:
                total += now - (self.cpu_start.get(pid) or 0.0)
        return total


class Launch:
    """One program start in a fresh profile, in a process group of its own."""

    def __init__(self, argv: list[str], desktop_env: dict, enter: list[str] | None = None):
        self.home = Path(tempfile.mkdtemp(prefix="morvane-bench-"))
        env = dict(desktop_env)
        for name, sub in (("HOME", "home"), ("XDG_CONFIG_HOME", "config"),
                          ("XDG_DATA_HOME", "data"), ("XDG_CACHE_HOME", "cache"),
                          ("XDG_STATE_HOME", "state")):
            env[name] = str(self.home / sub)
            (self.home / sub).mkdir()
        self.log = open(self.home / "stderr.log", "w+")
        self.started_ns = time.monotonic_ns()
        # nsenter execs the program, so the group's leader is still the program itself.
        self.argv = argv
        self.process = subprocess.Popen([*(enter or []), *argv], env=env, stdout=subprocess.PIPE, stderr=self.log,
                                        start_new_session=True)
        self.pgid = self.process.pid
        self._unread = b""

    def line(self, prefix: str) -> str:
        """The rest of the next line the program prints that starts with `prefix`. A program that
        prints nothing more is waited for LAUNCH_TIMEOUT seconds at most: the wait never blocks
        in a read."""
        return self.line_of(prefix)[1]

    def line_of(self, *prefixes: str) -> tuple[str, str]:
        """The next line that starts with one of `prefixes`: that prefix, and the rest."""
        deadline = time.monotonic() + LAUNCH_TIMEOUT
        prefix = " or ".join(prefixes)
        while True:
            while b"\n" in self._unread:
                raw, self._unread = self._unread.split(b"\n", 1)
                text = raw.decode(errors="replace")
                for found in prefixes:
                    if text.startswith(found + " "):
                        return found, text[len(found) + 1:].strip()
            left = deadline - time.monotonic()
            if left <= 0:
                self.fail(f"no '{prefix}' line within {LAUNCH_TIMEOUT} s")
            ready, _, _ = select.select([self.process.stdout], [], [], left)
            if ready:
                chunk = os.read(self.process.stdout.fileno(), 65536)
                if not chunk:
                    self.fail(f"the program ended (status {self.process.wait()}) before a '{prefix}' line")
                self._unread += chunk

    def stderr_tail(self) -> str:
        self.log.flush()
        self.log.seek(0)
        return self.log.read()[-2000:]

    def fail(self, what: str):
        raise SessionError(f"{self.argv[0]} {' '.join(self.argv[1:])}: {what}; stderr: {self.stderr_tail()}")

    def stop(self) -> None:
        stop_group(self.process, grace=0)  # its shutdown is not measured, so no need to wait for it
        self.process.stdout.close()
        self.log.close()
        shutil.rmtree(self.home, ignore_errors=True)


# --- the four measurements ---------------------------------------------------------------

def percentile(values: list[float], q: float) -> float:
    ordered = sorted(values)
    index = max(0, min(len(ordered) - 1, int(round(q * len(ordered) + 0.5)) - 1))
    return ordered[index]


def interleaved(runs: int, sides: tuple = ("program", "floor")):
    """The sides in turn, the order rotated each round, so each goes first as often as the
    others."""
    for i in range(runs):
        shift = i % len(sides)
        yield from ((i, side) for side in sides[shift:] + sides[:shift])


def spread(values: list[float]) -> dict:
    return {"median": statistics.median(values), "min": min(values), "max": max(values)}


def group_cpu_seconds(pgid: int) -> float:
    return sum(process_cpu_seconds(pid) or 0.0 for pid in group_members(pgid))


def first_status(cmd: dict, side: str, launch: Launch) -> tuple[int, str]:
    """When the side's page showed its first status (CLOCK_MONOTONIC ns), and the probe's verdict."""
    if side == "chromium":
        try:
            return cmd["peer"].first_status(LAUNCH_TIMEOUT)
        except queue.Empty:
            launch.fail(f"Chromium's page posted no first status within {LAUNCH_TIMEOUT} s")
    stamp, verdict = launch.line("first_status").split()
    return int(stamp) * 1000, verdict


def startup(cmd: dict, desktop: PrivateDesktop) -> dict:
    sides = tuple(side for side in ("program", "floor", "chromium") if side in cmd)
    times = {side: [] for side in sides}
    cpu = {side: [] for side in sides}
    breakdown = {side: [] for side in sides}
    late = {side: 0 for side in sides}
    path = None
    for side in sides:  # warm-up: the page cache and the session's services
        if side == "chromium":
            cmd["peer"].drain()
        launch = Launch(cmd[side]["startup"], desktop.env)
        try:
            if side == "program":
                # A host from before the rendering path was chosen prints none.
                found, rest = launch.line_of("rendering_path", "first_status")
                if found == "rendering_path":
                    path = rest.split()
                    first_status(cmd, side, launch)
            else:
                first_status(cmd, side, launch)
        finally:
            launch.stop()
    path = path or ["none chosen (a host from before the choice)", "default"]
    print(f"  rendering path the program chose: {path[0]} (WebKit hardware-acceleration policy "
          f"{path[1]})", flush=True)
    for i, side in interleaved(STARTUP_RUNS, sides):
        if side == "chromium":
            cmd["peer"].drain()
        launch = Launch(cmd[side]["startup"], desktop.env)
        try:
            stamp, verdict = first_status(cmd, side, launch)
            seconds = (stamp - launch.started_ns) / 1e9
            spent = group_cpu_seconds(launch.pgid)
            by_process = {f"{process_name(pid)}[{pid}]": process_cpu_seconds(pid)
                          for pid in group_members(launch.pgid)}
        finally:
            launch.stop()
        times[side].append(seconds)
        cpu[side].append(spent)
        breakdown[side].append(by_process)
        late[side] += verdict != '"shown"'
        note = "" if verdict == '"shown"' else " (late probe)"
        print(f"  start-up {side:8} run {i + 1}: {seconds:.3f} s, CPU {spent:.2f} s{note}", flush=True)
    results = {side: {**spread(v), "runs": v, "cpu": spread(cpu[side]),
                      "cpu_median": statistics.median(cpu[side]), "cpu_by_process": breakdown[side],
                      "late": late[side]}
               for side, v in times.items()}
    results["rendering_path"] = {"path": path[0], "policy": path[1]}
    return results


def windows_of(x: XConnection, launch: Launch) -> list[tuple[int, str, bool]]:
    return x.windows_of(set(group_members(launch.pgid)))


def wait_for_window(launch: Launch, x: XConnection, side: str) -> float:
    def shown():
        if launch.process.poll() is not None:
            raise SessionError(f"{side}: the program ended before its window appeared")
        return any(viewable and title == WINDOW_TITLE for _, title, viewable in windows_of(x, launch))
    poll(f"the {side}'s window titled {WINDOW_TITLE!r} to be shown", shown, LAUNCH_TIMEOUT, interval=0.05,
         describe=lambda: f"its windows: {windows_of(x, launch)}; stderr: {launch.stderr_tail()}")
    return (time.monotonic_ns() - launch.started_ns) / 1e9


def memory_and_idle(cmd: dict, desktop: PrivateDesktop, x: XConnection) -> dict:
    """Program and floor run at the same time, so both meet the same machine.

    Pss splits each shared page among all processes that map it, so it moves whenever anything
    else on the machine maps the same libraries (on a shared machine, other WebKit programs come
    and go). Measured together, the two trees see the same sharers at the same moment."""
    sides = tuple(side for side in ("program", "floor", "chromium") if side in cmd)
    results = {side: [] for side in sides}
    peer_pss = []
    for i in range(MEMORY_RUNS):
        shift = i % len(sides)
        everyone = sides[shift:] + sides[:shift]
        # Chromium is in the memory figure only: closing its window ends it, so it has no idle.
        order = tuple(side for side in everyone if side != "chromium")
        launches = {}
        try:
            for side in everyone:
                launches[side] = Launch(cmd[side]["idle"], desktop.env)
            shown_after = {side: wait_for_window(launches[side], x, side) for side in everyone}
            time.sleep(IDLE_BEFORE_PSS)
            memory = {}
            for side in everyone:
                pids = group_members(launches[side].pgid)
                memory[side] = {
                    "pss": {pid: (process_name(pid), pss_kib(pid)) for pid in pids},
                    "uss": sum(uss_kib(pid) for pid in pids),
                    "rss": sum(rollup_kib(pid, "Rss") for pid in pids),
                }
            if "chromium" in launches:
                launches.pop("chromium").stop()
                pss = memory["chromium"]["pss"]
                peer_pss.append({"pss_mib": sum(kib for _, kib in pss.values()) / 1024,
                                 "uss_mib": memory["chromium"]["uss"] / 1024,
                                 "rss_mib": memory["chromium"]["rss"] / 1024,
                                 "pss_by_process": {f"{name}[{pid}]": round(kib / 1024, 1)
                                                    for pid, (name, kib) in pss.items()},
                                 "window_after_s": shown_after["chromium"]})
                print(f"  memory       chromium run {i + 1}: Pss {peer_pss[-1]['pss_mib']:.1f} MiB "
                      f"(USS {peer_pss[-1]['uss_mib']:.1f}, Rss {peer_pss[-1]['rss_mib']:.1f})", flush=True)
            for side in order:
                for window, _, viewable in windows_of(x, launches[side]):
                    if viewable:
                        x.request_close(window)
            time.sleep(3)  # let the hide and whatever it sets off settle
            still_shown = {side: sum(viewable for _, _, viewable in windows_of(x, launches[side]))
                           for side in order}
            meters = {side: IdleMeter(launches[side].pgid) for side in order}
            began = time.monotonic()
            while time.monotonic() - began < IDLE_SECONDS:
                time.sleep(0.5)
                for meter in meters.values():
                    meter.sample()
            cpu = {side: meters[side].cpu_seconds() for side in order}
            span = time.monotonic() - began
            hidden_pss = {side: sum(pss_kib(pid) for pid in group_members(launches[side].pgid))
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
        if side == "chromium":
            records = peer_pss
        summary[side] = {key: statistics.median(r[key] for r in records)
                         for key in ("pss_mib", "uss_mib", "rss_mib", "hidden_pss_mib", "cpu_percent",
                                     "run_percent", "wakeups_per_s", "voluntary_per_s")
                         if key in records[0]}
        summary[side]["pss"] = spread([r["pss_mib"] for r in records])
        if "run_percent" in records[0]:
            summary[side]["run"] = spread([r["run_percent"] for r in records])
        summary[side]["runs"] = records
    return summary


def bridge(cmd: dict, desktop: PrivateDesktop) -> dict:
    results = {"program": [], "floor": []}
    for i, side in interleaved(BRIDGE_RUNS):
        launch = Launch(cmd[side]["bridge"], desktop.env)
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
                         "run_medians": spread([statistics.median(r["times"]) for r in runs]),
                         "calls": len(pooled)}
    return summary


def tree_memory(pgid: int, label: str = "") -> dict:
    pids = group_members(pgid)
    if SMAPS_DIR and label:
        # Every mapping of every process, kept for comparing where two trees' memory lies.
        for pid in pids:
            try:
                text = Path(f"/proc/{pid}/smaps").read_text()
            except OSError:
                continue
            (SMAPS_DIR / f"{label}-{process_name(pid)}-{pid}.smaps").write_text(text)
    pss = {pid: (process_name(pid), pss_kib(pid)) for pid in pids}
    return {"pss_mib": sum(kib for _, kib in pss.values()) / 1024,
            "uss_mib": sum(uss_kib(pid) for pid in pids) / 1024,
            "rss_mib": sum(rollup_kib(pid, "Rss") for pid in pids) / 1024,
            "pss_by_process": {f"{name}[{pid}]": round(kib / 1024, 1) for pid, (name, kib) in pss.items()}}


def workspace(cmd: dict, desktop: PrivateDesktop, x: XConnection) -> dict:
    """From the settings page's open call to the workspace page's first paint, one start at a
    time; then the memory of each tree with both windows open, the two trees side by side (for
    the reason memory_and_idle gives). Everything runs inside the demo workspace's network."""
    enter = desktop.enter
    times = {"program": [], "floor": []}
    late = {"program": 0, "floor": 0}
    for side in ("program", "floor"):  # warm-up: the server's first answers, the TLS session cache
        launch = Launch(cmd[side]["workspace"], desktop.env, enter)
        try:
            launch.line("workspace_paint")
        finally:
            launch.stop()
    for i, side in interleaved(WORKSPACE_RUNS):
        launch = Launch(cmd[side]["workspace"], desktop.env, enter)
        try:
            launch.line("first_status")
            opened, painted, verdict = launch.line("workspace_paint").split()
        finally:
            launch.stop()
        seconds = (int(painted) - int(opened)) / 1e6
        times[side].append(seconds)
        late[side] += verdict != '"shown"'
        note = "" if verdict == '"shown"' else " (late probe)"
        print(f"  workspace open {side:7} run {i + 1}: {seconds:.3f} s{note}", flush=True)
    memory = {"program": [], "floor": []}
    for i in range(MEMORY_RUNS):
        order = ("program", "floor") if i % 2 == 0 else ("floor", "program")
        launches = {}
        try:
            for side in order:
                launches[side] = Launch(cmd[side]["workspace"], desktop.env, enter)
            for side in order:
                launches[side].line("workspace_paint")
            time.sleep(IDLE_BEFORE_PSS)
            records = {side: tree_memory(launches[side].pgid, f"two-windows-{side}-{i + 1}")
                       for side in order}
            for side in order:
                records[side]["windows_shown"] = sum(
                    viewable for _, _, viewable in windows_of(x, launches[side]))
        finally:
            for launch in launches.values():
                launch.stop()
        for side in order:
            record = records[side]
            memory[side].append(record)
            print(f"  two windows {side:7} run {i + 1}: Pss {record['pss_mib']:.1f} MiB "
                  f"(USS {record['uss_mib']:.1f}, Rss {record['rss_mib']:.1f}), "
                  f"windows shown {record['windows_shown']}", flush=True)
    summary = {}
    for side in ("program", "floor"):
        pss = [r["pss_mib"] for r in memory[side]]
        summary[side] = {"median": statistics.median(times[side]), "min": min(times[side]),
                         "max": max(times[side]), "runs": times[side], "late": late[side],
                         "pss_mib": statistics.median(pss), "pss_min": min(pss), "pss_max": max(pss),
                         "pss_runs": pss,
                         "uss_mib": statistics.median(r["uss_mib"] for r in memory[side]),
                         "rss_mib": statistics.median(r["rss_mib"] for r in memory[side]),
                         "memory_runs": memory[side]}
    return summary


def session_of_its_own(desktop: PrivateDesktop, name: str) -> dict:
    """The desktop's environment with a runtime folder and a session bus (with the usual
    services) of its own. The program runs once per runtime folder and per bus: a second one on
    the same would hand its launch to the first and end."""
    env = dict(desktop.env)
    runtime = desktop.root / f"runtime-{name}"
    runtime.mkdir(mode=0o700)
    env["XDG_RUNTIME_DIR"] = str(runtime)
    _, env["DBUS_SESSION_BUS_ADDRESS"] = desktop.spawn_reporting(
        ["dbus-daemon", "--session", "--nofork", "--print-address={fd}"], f"dbus-{name}.log")
    return env


def update_check(cmd: dict, desktop: PrivateDesktop, x: XConnection, server: DemoWorkspace) -> dict:
    """Memory once the first update check is over: every program of cmd["update"] (this build,
    and UPDATE_COMPARE's if given) and the floor, side by side (for the reason memory_and_idle
    gives), inside the demo workspace's network, whose channel offers no update. Each program
    checks once at start-up; when the server has answered one manifest request per program and
    every window is shown, IDLE_BEFORE_PSS seconds more pass before Pss is read."""
    sides = list(cmd["update"])
    programs = [side for side in sides if side != "floor"]
    envs = {side: session_of_its_own(desktop, f"update-{number}") for number, side in enumerate(programs)}
    envs["floor"] = desktop.env
    results = {side: [] for side in sides}
    for i in range(MEMORY_RUNS):
        order = sides[i % len(sides):] + sides[:i % len(sides)]
        launches = {}
        try:
            asked_before = len(server.requests(MANIFEST_PATH))
            for side in order:
                launches[side] = Launch(cmd["update"][side], envs[side], desktop.enter)
            for side in order:
                wait_for_window(launches[side], x, side)

            def checked():
                seen = server.requests(MANIFEST_PATH)[asked_before:]
                return seen if len(seen) >= len(programs) else None
            answered = poll("one manifest request per program", checked, LAUNCH_TIMEOUT,
                            describe=lambda: f"requests so far: {server.summary()}")
            time.sleep(IDLE_BEFORE_PSS)
            records = {side: tree_memory(launches[side].pgid, f"two-windows-{side}-{i + 1}")
                       for side in order}
            for side in order:
                records[side]["ui_pss_mib"] = pss_kib(launches[side].pgid) / 1024
        finally:
            for launch in launches.values():
                launch.stop()
        if len(answered) != len(programs) or any(r["status"] != 204 for r in answered):
            raise SessionError(f"expected one answered manifest request per program: {answered}")
        for side in order:
            record = records[side]
            results[side].append(record)
            print(f"  after the first update check {side:7} run {i + 1}: Pss {record['pss_mib']:.1f} MiB "
                  f"(UI process {record['ui_pss_mib']:.1f}, USS {record['uss_mib']:.1f}, "
                  f"Rss {record['rss_mib']:.1f})", flush=True)
    summary = {}
    for side, records in results.items():
        pss = [r["pss_mib"] for r in records]
        summary[side] = {"pss_mib": statistics.median(pss), "pss_min": min(pss), "pss_max": max(pss),
                         **{key: statistics.median(r[key] for r in records)
                            for key in ("ui_pss_mib", "uss_mib", "rss_mib")},
                         "runs": records}
    return summary


def measure(cmd: dict, wanted: set[str], desktop: PrivateDesktop) -> dict:
    results = {}
    with XConnection(desktop.display) as x:
        if "startup" in wanted:
            print(f"start-up: {STARTUP_RUNS} runs each", flush=True)
            results["startup"] = startup(cmd, desktop)
        if "memory" in wanted:
            print(f"memory and idle: {MEMORY_RUNS} runs each", flush=True)
            results["memory"] = memory_and_idle(cmd, desktop, x)
        if "bridge" in wanted:
            print(f"bridge: {BRIDGE_RUNS} runs each", flush=True)
            results["bridge"] = bridge(cmd, desktop)
        in_network = wanted & {"workspace", "update"}
        reason = unavailable_reason() if in_network else None
        if reason:
            print(f"{', '.join(sorted(in_network))}: not measured, no demo workspace network: {reason}",
                  flush=True)
        elif in_network:
            # Last, so the figures above are taken exactly as before, outside any namespace.
            server = DemoWorkspace(desktop, extra_routes=(HERE / "update_check_routes.py",))
            if "workspace" in wanted:
                print(f"workspace: {WORKSPACE_RUNS} runs each, then {MEMORY_RUNS} side by side",
                      flush=True)
                results["workspace"] = workspace(cmd, desktop, x)
            if "update" in wanted:
                print(f"after the first update check: {MEMORY_RUNS} runs, {', '.join(cmd['update'])} "
                      "side by side", flush=True)
                results["update"] = update_check(cmd, desktop, x, server)
    return results


def updater_http(build: Path) -> str:
    """The name a build goes by: its updater's HTTPS client where its CMake cache names one (builds
    from before the libsoup transport was removed), otherwise its folder's name."""
    for line in (build / "CMakeCache.txt").read_text().splitlines():
        if line.startswith("MORVANE_UPDATER_HTTP:"):
            return line.split("=", 1)[1]
    return build.name


def main() -> int:
    build = Path(sys.argv[1]).resolve()
    program = build / "morvane-desktop"
    host = build / "morvane_bench_host"
    floor = build / "morvane_bench_floor"
    for path in (program, host, floor):
        if not os.access(path, os.X_OK):
            print(f"missing {path}: build the project with Google Benchmark installed", file=sys.stderr)
            return 2
    cmd = {
        "program": {"startup": [str(host), "startup"], "bridge": [str(host), "bridge"],
                    "idle": [str(program)], "workspace": [str(host), "workspace"]},
        "floor": {"startup": [str(floor), "startup"], "bridge": [str(floor), "bridge"],
                  "idle": [str(floor), "idle"], "workspace": [str(floor), "workspace"]},
    }
    peer = None
    record = subprocess.run([str(floor), "record"], capture_output=True, text=True)
    if CHROMIUM_PEER and record.returncode != 0:
        print("Chromium's app window: not measured (this build's floor has no record mode)", flush=True)
    elif CHROMIUM_PEER:
        peer = PeerPage(HERE.parent / "ui", record.stdout.strip())
        chromium = peer.argv(780, 640)  # the settings window's size
        cmd["chromium"] = {"startup": chromium, "idle": chromium}
        cmd["peer"] = peer
    else:
        print("Chromium's app window: not measured (" +
              ("CHROMIUM_PEER=0" if CHROMIUM else "no chromium installed: apt-get install chromium") + ")",
              flush=True)
    cmd["update"] = {updater_http(build): [str(program)]}
    if UPDATE_COMPARE:
        other = Path(UPDATE_COMPARE).resolve()
        if not os.access(other / "morvane-desktop", os.X_OK):
            print(f"missing {other / 'morvane-desktop'} (UPDATE_COMPARE)", file=sys.stderr)
            return 2
        label = updater_http(other)
        if label in cmd["update"]:
            label += f" ({other.name})"
        cmd["update"][label] = [str(other / "morvane-desktop")]
    cmd["update"]["floor"] = [str(floor), "idle"]
    parts = {"startup", "memory", "bridge", "workspace", "update"}
    wanted = set(sys.argv[2:]) or parts
    if not wanted <= parts:
        print(f"unknown part: {', '.join(sorted(wanted - parts))}", file=sys.stderr)
        return 2
    exit_on_signals()
    # A display and a session bus of the run's own, so no desktop the user has open takes part.
    with PrivateDesktop("morvane-bench-") as desktop:
        # Every start gets a fresh profile, but Mesa's shader cache (normally in the profile's
        # cache folder) is kept for the whole run: compiling llvmpipe's shaders anew each time
        # costs seconds of CPU that no user's second start pays, and it swamped the figures.
        desktop.make_folder("MESA_SHADER_CACHE_DIR")
        desktop.start_display()
        # With the services a person's session bus has (portals, accessibility), since both
        # program and floor meet them at start.
        desktop.start_bus(usual_services=True)
        load_before = os.getloadavg()
        try:
            results = measure(cmd, wanted, desktop)
        finally:
            if peer:
                peer.close()
        load_after = os.getloadavg()
        report(results, load_before, load_after)
    return 0


def report(results: dict, load_before: tuple, load_after: tuple) -> None:
    """One table: each figure for the program, the floor and Chromium's app window, min / median /
    max over the rounds, the program's ratio to each, the goal and whether it was met."""
    rows = []
    mmm = lambda d, unit, digits: (f"{d['min']:.{digits}f} / {d['median']:.{digits}f} / "  # noqa: E731
                                   f"{d['max']:.{digits}f} {unit}")
    ratio = lambda a, b: f"{a / b:.2f} x" if b else ""  # noqa: E731
    if "startup" in results:
        st = results["startup"]
        p, f, c = st["program"], st["floor"], st.get("chromium")
        goal = p["median"] <= 1.05 * f["median"] and (c is None or p["median"] <= 1.0 * c["median"])
        rows.append(("start-up to first status (min / median / max)", mmm(p, "s", 3), mmm(f, "s", 3),
                     mmm(c, "s", 3) if c else "-", ratio(p["median"], f["median"]),
                     ratio(p["median"], c["median"]) if c else "-",
                     "<= 1.05 x floor, <= 1.0 x Chromium", goal))
        rows.append(("  CPU time of the tree until then", mmm(p["cpu"], "s", 2), mmm(f["cpu"], "s", 2),
                     mmm(c["cpu"], "s", 2) if c else "-", ratio(p["cpu"]["median"], f["cpu"]["median"]),
                     ratio(p["cpu"]["median"], c["cpu"]["median"]) if c else "-", "", None))
        rows.append(("  late probes (figure an over-estimate)", f"{p['late']} of {len(p['runs'])}",
                     f"{f['late']} of {len(f['runs'])}", f"{c['late']} of {len(c['runs'])}" if c else "-",
                     "", "", "", None))
    if "memory" in results:
        m = results["memory"]
        p, f, c = m["program"], m["floor"], m.get("chromium")
        rows.append(("Pss of the tree, window shown (min / median / max)", mmm(p["pss"], "MiB", 1),
                     mmm(f["pss"], "MiB", 1), mmm(c["pss"], "MiB", 1) if c else "-",
                     ratio(p["pss_mib"], f["pss_mib"]), ratio(p["pss_mib"], c["pss_mib"]) if c else "-",
                     f"<= floor + 10 MiB ({f['pss_mib'] + 10:.1f})" + (", <= 0.4 x Chromium" if c else ""),
                     p["pss_mib"] <= f["pss_mib"] + 10 and (c is None or p["pss_mib"] <= 0.4 * c["pss_mib"])))
        rows.append(("  private (USS), median", f"{p['uss_mib']:.1f} MiB", f"{f['uss_mib']:.1f} MiB",
                     f"{c['uss_mib']:.1f} MiB" if c else "-", "", "", "", None))
        rows.append(("  resident (Rss), median", f"{p['rss_mib']:.1f} MiB", f"{f['rss_mib']:.1f} MiB",
                     f"{c['rss_mib']:.1f} MiB" if c else "-", "", "", "", None))
        rows.append(("idle CPU, hidden, schedstat ns, % of a core", mmm(p["run"], "%", 3), mmm(f["run"], "%", 3),
                     "- (closing ends it)", "", "", f"<= floor + 0.1 ({f['run_percent'] + 0.1:.3f})",
                     p["run_percent"] <= f["run_percent"] + 0.1))
        rows.append(("  same from utime+stime (10 ms ticks), median", f"{p['cpu_percent']:.3f} %",
                     f"{f['cpu_percent']:.3f} %", "-", "", "", "", None))
        rows.append(("  wake-ups (all context switches)/s, median", f"{p['wakeups_per_s']:.1f}",
                     f"{f['wakeups_per_s']:.1f}", "-", "", "", "", None))
        rows.append(("  Pss after the hidden idle, median", f"{p['hidden_pss_mib']:.1f} MiB",
                     f"{f['hidden_pss_mib']:.1f} MiB", "-", "", "", "", None))
    if "bridge" in results:
        p, f = results["bridge"]["program"], results["bridge"]["floor"]
        rows.append(("bridge round trip, median of all calls", f"{p['median']:.3f} ms", f"{f['median']:.3f} ms",
                     "-", ratio(p["median"], f["median"]), "-", f"<= 1.3 x floor ({1.3 * f['median']:.3f} ms)",
                     p["median"] <= 1.3 * f["median"]))
        rows.append(("  per-run medians (min / median / max)", mmm(p["run_medians"], "ms", 3),
                     mmm(f["run_medians"], "ms", 3), "-", "", "", "", None))
        rows.append(("  99th percentile", f"{p['p99']:.3f} ms", f"{f['p99']:.3f} ms", "-", "", "", "", None))
        rows.append(("  mean of an untimed batch", f"{p['batch_mean']:.3f} ms", f"{f['batch_mean']:.3f} ms",
                     "-", "", "", "", None))
    if "workspace" in results:
        p, f = results["workspace"]["program"], results["workspace"]["floor"]
        rows.append(("open to workspace first paint (min / median / max)", mmm(p, "s", 3), mmm(f, "s", 3),
                     "-", ratio(p["median"], f["median"]), "-", f"<= 1.1 x floor ({1.1 * f['median']:.3f} s)",
                     p["median"] <= 1.1 * f["median"]))
        rows.append(("  late probes (figure an over-estimate)", f"{p['late']} of {len(p['runs'])}",
                     f"{f['late']} of {len(f['runs'])}", "-", "", "", "", None))
        over = [a - b for a, b in zip(p["pss_runs"], f["pss_runs"])]
        rows.append(("Pss of the tree, both windows open (min / median / max)",
                     f"{p['pss_min']:.1f} / {p['pss_mib']:.1f} / {p['pss_max']:.1f} MiB",
                     f"{f['pss_min']:.1f} / {f['pss_mib']:.1f} / {f['pss_max']:.1f} MiB", "-",
                     ratio(p["pss_mib"], f["pss_mib"]), "-",
                     "<= floor + 10 MiB in every round (over the floor: " +
                     ", ".join(f"{d:+.1f}" for d in over) + ")", all(d <= 10 for d in over)))
        rows.append(("  private (USS), median", f"{p['uss_mib']:.1f} MiB", f"{f['uss_mib']:.1f} MiB",
                     "-", "", "", "", None))

    print()
    print(f"load average before {load_before[0]:.2f}, after {load_after[0]:.2f} "
          f"({os.cpu_count()} CPUs)")
    if "startup" in results:
        path = results["startup"]["rendering_path"]
        print(f"rendering path: the program and the floor draw on the {path['path']} path (WebKit's "
              f"hardware-acceleration policy {path['policy']}); Chromium chooses its own")
    if rows:
        print_table(("figure", "program", "floor", "Chromium", "program/floor", "program/Chromium",
                     "goal"), rows)
    if "update" in results:
        print()
        print_table(("figure", *(f"program, {side}" if side != "floor" else side
                                 for side in results["update"]), "goal"),
                    update_rows(results["update"]))
    write_json(results)


def update_rows(update: dict) -> list[tuple]:
    """The update part's table: a column per build, then the floor; met when every program is."""
    floor = update["floor"]["pss_mib"]
    programs = [side for side in update if side != "floor"]
    row = lambda name, text, goal="", met=None: (name, *(text(update[side]) for side in update), goal, met)  # noqa: E731
    return [
        row("Pss after the first update check, median", lambda r: f"{r['pss_mib']:.1f} MiB",
            f"<= floor + 10 MiB ({floor + 10:.1f})", all(update[s]["pss_mib"] <= floor + 10 for s in programs)),
        row("  lowest, highest run", lambda r: f"{r['pss_min']:.1f}, {r['pss_max']:.1f} MiB"),
        row("  of which the UI process", lambda r: f"{r['ui_pss_mib']:.1f} MiB"),
        row("  private (USS) of the same", lambda r: f"{r['uss_mib']:.1f} MiB"),
        row("  resident (Rss) of the same", lambda r: f"{r['rss_mib']:.1f} MiB"),
    ]


def print_table(header: tuple, rows: list[tuple]) -> None:
    """Rows of (figure, one text per column of the header after the first, met or None)."""
    header = (*header, "met")
    columns = len(header) - 1
    widths = [max(len(str(r[c])) for r in rows + [header]) for c in range(columns)]
    print("| " + " | ".join(h.ljust(w) for h, w in zip(header, widths + [4])) + " |")
    print("|" + "|".join("-" * (w + 2) for w in widths + [4]) + "|")
    for row in rows:
        met = "" if row[-1] is None else ("yes" if row[-1] else "NO")
        print("| " + " | ".join(str(c).ljust(w) for c, w in zip(row[:columns], widths)) + f" | {met:4} |")


def write_json(results: dict) -> None:
    out = os.environ.get("BENCH_JSON")
    results.pop("peer", None)
    if out:
        for part in results.get("bridge", {}).values():
            part.pop("times", None)
        Path(out).write_text(json.dumps(results, indent=1))


if __name__ == "__main__":
    sys.exit(main())
