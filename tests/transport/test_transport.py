"""The updater's HTTPS transport, libcurl's, on a table of cases.

transport_probe makes each GET with the chosen transport inside a private network in which
updates.morvane.test is this machine and a throwaway authority is trusted; transport_server.py
answers there, on 443 with a certificate of that authority, on 8443 with one of another
authority nobody trusts, and on 80 over plain HTTP, and logs every connection and request. So
each case can tell what the transport returned and what it did on the wire.

  test_transport.py --probe PATH [unittest arguments]
"""

from __future__ import annotations

import argparse
import hashlib
import json
import os
import subprocess
import sys
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "harness"))

from private_desktop import PrivateDesktop, exit_on_signals  # noqa: E402
from private_network import enter_private_network  # noqa: E402
from tls_files import make_tls_files  # noqa: E402
from transport_server import BIG_SIZE, TRICKLE, big_body  # noqa: E402

HOST = "updates.morvane.test"
TRUSTED = f"https://{HOST}"
UNTRUSTED = f"https://{HOST}:8443"
PLAIN = f"http://{HOST}"
# Nothing listens on the discard port.
CLOSED = f"https://{HOST}:9"
PROXY_VARIABLES = ("http_proxy", "https_proxy", "all_proxy", "no_proxy")
ACCEPT = "application/json"

BIG_SHA256 = hashlib.sha256(big_body()).hexdigest()
EMPTY_SHA256 = hashlib.sha256(b"").hexdigest()


def sha256(data: bytes) -> str:
    return hashlib.sha256(data).hexdigest()


def requests_on(entries, listener):
    return [e for e in entries if e["listener"] == listener and e["event"] == "request"]


# name, URL, Accept, total ms, idle ms, probe options, what the probe prints (each line; a
# subset of its fields), and a check of what the server saw (the entries logged during the case).
CASES = [
    ("a multi-MiB body arrives whole, chunk by chunk", f"{TRUSTED}/big", ACCEPT, 30000, 3000, [],
     {"status": 200, "bytes": BIG_SIZE, "sha256": BIG_SHA256}, None),
    ("a chunked body arrives whole", f"{TRUSTED}/big-chunked", ACCEPT, 30000, 3000, [],
     {"status": 200, "bytes": BIG_SIZE, "sha256": BIG_SHA256}, None),
    ("two calls at once each get the whole body", f"{TRUSTED}/big", ACCEPT, 30000, 3000, ["--parallel", "2"],
     {"status": 200, "bytes": BIG_SIZE, "sha256": BIG_SHA256},
     lambda seen: len(requests_on(seen, "trusted")) == 2),
    ("204 is a status with no body", f"{TRUSTED}/nothing", ACCEPT, 3000, 3000, [],
     {"status": 204, "bytes": 0}, None),
    # The server starts the body and then stalls: reading it would end in a time-out.
    ("500 is returned without reading its body", f"{TRUSTED}/error", ACCEPT, 0, 2000, [],
     {"status": 500, "bytes": 0}, None),
    ("302 is returned and its Location never requested", f"{TRUSTED}/moved", ACCEPT, 0, 2000, [],
     {"status": 302, "bytes": 0},
     lambda seen: [r["path"] for r in requests_on(seen, "trusted")] == ["/moved"]),
    ("a certificate of an authority not trusted fails", f"{UNTRUSTED}/big", ACCEPT, 3000, 3000, [],
     {"error": "failed", "bytes": 0},
     lambda seen: requests_on(seen, "untrusted") == [] and any(e["listener"] == "untrusted" for e in seen)),
    ("plain http is refused before connecting", f"{PLAIN}/big", ACCEPT, 3000, 3000, [],
     {"error": "refused", "bytes": 0}, lambda seen: seen == []),
    ("a refused connection is refused", f"{CLOSED}/big", ACCEPT, 3000, 3000, [],
     {"error": "refused", "bytes": 0}, lambda seen: seen == []),
    ("headers and then silence time out on the idle rule", f"{TRUSTED}/stall", ACCEPT, 0, 1500, [],
     {"error": "timed_out", "bytes": 0}, None),
    ("a trickle past the total time-out times out", f"{TRUSTED}/trickle", ACCEPT, 2000, 0, [],
     {"error": "timed_out"}, None),
    ("a trickle with gaps shorter than the idle time-out completes", f"{TRUSTED}/trickle", ACCEPT, 0, 2000, [],
     {"status": 200, "bytes": len(TRICKLE), "sha256": sha256(TRICKLE)}, None),
    ("the Accept header arrives as given", f"{TRUSTED}/accept", "application/x-morvane-probe; q=0.5", 3000, 3000,
     [], {"status": 200, "sha256": sha256(b"application/x-morvane-probe; q=0.5")},
     lambda seen: [r["headers"].get("accept") for r in requests_on(seen, "trusted")]
     == ["application/x-morvane-probe; q=0.5"]),
    # Only part of the body ever comes: a transport that held it back until the end would time out.
    ("a sink that stops the transfer ends it as refused", f"{TRUSTED}/some-then-stall", ACCEPT, 0, 3000,
     ["--stop-after", "1"], {"error": "refused"}, None),
    ("a body cut short is a failure, not a status", f"{TRUSTED}/cut", ACCEPT, 3000, 3000, [],
     {"error": "failed"}, None),
    ("a chunked body cut short is a failure too", f"{TRUSTED}/cut-chunked", ACCEPT, 3000, 3000, [],
     {"error": "failed"}, None),
]


class UpdaterTransport(unittest.TestCase):
    probe = ""

    @classmethod
    def setUpClass(cls):
        cls.desktop = PrivateDesktop("morvane-transport-")
        try:
            trusted = make_tls_files(cls.desktop.root / "tls", [HOST])
            # Made the same way, but its authority is in no bundle.
            untrusted = make_tls_files(cls.desktop.root / "other-tls", [HOST])
            enter_private_network(cls.desktop, {HOST: "127.0.0.1"}, trusted.bundle)
            cls.log = cls.desktop.logs / "transport-requests.jsonl"
            argv = [sys.executable, str(HERE / "transport_server.py"), "--log", str(cls.log), "--ready-fd", "{fd}",
                    "--listen", f"trusted:https:443:{trusted.server_cert}:{trusted.server_key}",
                    "--listen", f"untrusted:https:8443:{untrusted.server_cert}:{untrusted.server_key}",
                    "--listen", "plain:http:80"]
            _, said = cls.desktop.spawn_reporting(argv, "transport-server.log")
            if said != "ready":
                raise AssertionError(f"the server said {said!r}: {cls.desktop.log_tail('transport-server.log')}")
        except BaseException:
            cls.desktop.close()
            raise
        cls.env = {k: v for k, v in cls.desktop.env.items() if k.lower() not in PROXY_VARIABLES}

    @classmethod
    def tearDownClass(cls):
        cls.desktop.close()

    def logged(self) -> list[dict]:
        if not self.log.exists():
            return []
        return [json.loads(line) for line in self.log.read_text().splitlines()]

    def run_probe(self, url, accept, total, idle, options):
        argv = self.desktop.command([self.probe, url, accept, str(total), str(idle), *options])
        done = subprocess.run(argv, env=self.env, capture_output=True, text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        return [json.loads(line) for line in done.stdout.splitlines()]

    def test_each_case(self):
        for name, url, accept, total, idle, options, expected, server_check in CASES:
            with self.subTest(case=name):
                before = len(self.logged())
                lines = self.run_probe(url, accept, total, idle, options)
                # The server's log for this case: every connection of the probe has ended.
                seen = self.logged()[before:]
                calls = int(options[options.index("--parallel") + 1]) if "--parallel" in options else 1
                self.assertEqual(len(lines), calls, lines)
                for line in lines:
                    self.assertEqual({k: line.get(k) for k in expected}, expected, line)
                if expected.get("bytes") == BIG_SIZE:
                    # Handed over as it arrived, not as one buffer at the end.
                    self.assertLess(max(line["largest_chunk"] for line in lines), BIG_SIZE // 4, lines)
                if server_check is not None:
                    self.assertTrue(server_check(seen), f"the server saw: {seen}")


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", required=True, help="the transport_probe executable")
    args, rest = parser.parse_known_args()
    UpdaterTransport.probe = os.path.abspath(args.probe)
    exit_on_signals()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
