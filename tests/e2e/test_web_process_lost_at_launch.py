"""DOCUMENTS A LIMIT OF WEBKITGTK, not a behaviour the program chose: a web process that dies
before it has told the UI process who it is takes the whole program down.

WebKitGTK 2.50 starts each web process with a socket on which the child sends its process id
first thing (IPC::sendPIDToPeer, from AuxiliaryProcessMainCommon::parseCommandLine in
Source/WebKit/Shared/unix/AuxiliaryProcessMain.cpp). The UI process waits for it on its main
loop (ProcessLauncher::launchProcess, Source/WebKit/UIProcess/Launcher/glib/
ProcessLauncherGLib.cpp) and reads it with IPC::readPIDFromPeer
(Source/WebKit/Platform/IPC/unix/ConnectionUnix.cpp). A child that is gone before it sent
anything leaves the socket at end of file: recvmsg returns 0 with no credentials, and
readPIDFromPeer calls g_error ("Unexpected short read from PID socket"), which GLib ends with a
breakpoint trap. Every launch path on Linux goes through it (plain, bubblewrap and flatpak-spawn
alike; the sandbox setting only chooses the spawner), no API reports or refuses a launch, and
g_error cannot be survived, so nothing the program does before or after (when it reloads, how
long it waits) keeps it alive; see docs/workspace-window.md.

The test loses a web process exactly there: it stops a freshly started one while the socket it
must report on is still open, then kills it, and expects the program to end as WebKit makes it.
Should the program one day survive this, the test fails: then turn it into one that the program
survives."""

import os
import signal
import time
from pathlib import Path

from e2e_case import E2ETestCase, main
from session import poll
from test_web_process_crash import web_processes

# The launcher's argument list: the executable, the process identifier, the IPC socket, the socket
# the process reports its id on.
PID_SOCKET_ARGUMENT = 3


def pid_socket_open(pid: int) -> bool | None:
    """Whether the process still holds the socket it reports its id on; None when it is not a
    web process (yet)."""
    try:
        if not Path(f"/proc/{pid}/comm").read_text().startswith("WebKitWebProces"):
            return None
        argv = Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")
        return Path(f"/proc/{pid}/fd/{int(argv[PID_SOCKET_ARGUMENT])}").exists()
    except (OSError, IndexError, ValueError):
        return None


def lose_one_while_launching(session, known: set[int], timeout: float = 60.0) -> bool:
    """Kills the next new web process; True when it was caught before it reported its id."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        session.assert_running()
        for pid in set(web_processes(session)) - known:
            known.add(pid)
            os.kill(pid, signal.SIGSTOP)
            caught = pid_socket_open(pid)
            os.kill(pid, signal.SIGKILL)
            if caught is not None:
                return caught
        time.sleep(0.0005)
    raise AssertionError("no new web process started within the time given")


class WebProcessLostAtLaunch(E2ETestCase):
    def test_documents_that_webkit_aborts_the_program_for_a_web_process_lost_at_launch(self):
        session, _, _ = self.start_rendered()
        known = set(web_processes(session))
        self.assertTrue(known, "no web process found in the program's group")
        for attempt in range(8):
            # Losing the page's process makes the program load the page again, in a new process.
            for pid in set(web_processes(session)):
                os.kill(pid, signal.SIGKILL)
            if lose_one_while_launching(session, known):
                break
        else:
            self.fail("every new web process had reported its id before it could be stopped")
        poll("the program to end", lambda: session.app.poll() is not None, 30, describe=session.log_tail)
        self.assertEqual(session.app.returncode, -signal.SIGTRAP, session.log_tail())
        self.assertIn("readPIDFromPeer: Unexpected short read from PID socket",
                      (session.logs / "program.log").read_text(errors="replace"))


if __name__ == "__main__":
    main()
