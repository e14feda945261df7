"""A private network and mount namespace in which a desktop's programs see chosen host names.

Inside it, only the loopback interface exists; a hosts file and a trust bundle of the desktop's
own are bind-mounted over the machine's, so that WebKit and libcurl reach a local server under a
real host name with TLS verified. Nothing outside changes and nothing inside reaches the network.

A holder process creates the namespaces and sleeps; every later program of the desktop joins
them through nsenter (`PrivateDesktop.enter`). Without root, a user namespace that maps the
user to itself and keeps its capabilities makes the same possible, as far as the machine
permits unprivileged user namespaces.

Start the desktop's X server and session bus before, outside. An X server started in a fresh
network namespace sees none of the abstract sockets by which other displays are known, so it
takes display 0 and replaces the socket file of whichever server already has it; whoever then
connects from outside reaches that other server. Outside, the display number is truly free, and
clients inside still reach it: X clients try the abstract socket, which a network namespace
hides, and then the socket file, as the bus's clients do from the start.
"""

from __future__ import annotations

import os
import shutil
import subprocess
from pathlib import Path

from polling import SessionError
from tls_files import SYSTEM_BUNDLE

HOSTS_FILE = Path("/etc/hosts")
# getaddrinfo's AI_ADDRCONFIG, which WebKit's resolver passes, answers nothing at all while
# the machine has no address beyond loopback; one from TEST-NET-1 on lo makes it answer.
# Nothing is ever sent to it.
GLOBAL_ADDRESS = "192.0.2.1/32"
_TOOLS = ("unshare", "nsenter", "ip", "mount")

# $1 hosts file, $2 trust bundle, $3 the pipe to report on. The lowest unprivileged port is
# per network namespace, so opening 443 to everyone here lets a server without root listen on it.
_SET_UP = f"""set -e
ip link set lo up
ip addr add {GLOBAL_ADDRESS} dev lo
mount --bind "$1" {HOSTS_FILE}
mount --bind "$2" {SYSTEM_BUNDLE}
echo 0 > /proc/sys/net/ipv4/ip_unprivileged_port_start
echo ready >&"$3"
exec sleep infinity
"""


def unshare_options() -> list[str]:
    if os.geteuid() == 0:
        return ["--net", "--mount"]
    return ["--map-current-user", "--keep-caps", "--net", "--mount"]


def _enter_options() -> list[str]:
    if os.geteuid() == 0:
        return ["--net", "--mount"]
    return ["--user", "--preserve-credentials", "--net", "--mount"]


def unavailable_reason() -> str | None:
    """Why no private network can be made on this machine, or None when one can."""
    missing = [tool for tool in _TOOLS if shutil.which(tool) is None]
    if missing:
        return f"{', '.join(missing)} not found (install util-linux, mount and iproute2)"
    if not HOSTS_FILE.is_file() or not SYSTEM_BUNDLE.is_file():
        return f"{HOSTS_FILE} or {SYSTEM_BUNDLE} is missing"
    argv = ["unshare", *unshare_options(), "--", "ip", "link", "set", "lo", "up"]
    try:
        result = subprocess.run(argv, capture_output=True, text=True, timeout=30)
    except (OSError, subprocess.TimeoutExpired) as error:
        return f"{' '.join(argv)}: {error}"
    if result.returncode != 0:
        how = "as root" if os.geteuid() == 0 else "without root (unprivileged user namespaces)"
        return f"a private network namespace cannot be made {how}: {result.stderr.strip()}"
    return None


def enter_private_network(desktop, hosts: dict[str, str], bundle: Path) -> None:
    """Starts the holder and makes every later program of `desktop` run inside its namespaces.

    `hosts` maps names to addresses; localhost keeps its usual lines."""
    if desktop.enter:
        raise SessionError("this desktop already runs inside a private network")
    reason = unavailable_reason()
    if reason:
        raise SessionError(reason)
    hosts_file = desktop.root / "hosts"
    lines = ["127.0.0.1 localhost", "::1 localhost ip6-localhost ip6-loopback"]
    lines += [f"{address} {name}" for name, address in hosts.items()]
    hosts_file.write_text("\n".join(lines) + "\n")
    holder = ["unshare", *unshare_options(), "--", "/bin/sh", "-c", _SET_UP, "private-network",
              str(hosts_file), str(bundle), "{fd}"]
    process, _ = desktop.spawn_reporting(holder, "private-network.log")
    # --wd with no folder: the holder's, which is where the harness itself was started.
    desktop.enter = ["nsenter", f"--target={process.pid}", *_enter_options(), "--wd"]
