"""The demo workspace session itself: a private network in which the workspace host is served
locally with TLS that curl and WebKit verify, and a desktop whose default link handler records.

The tests of the workspace window rely on all of this; here each piece is shown to work, and to
be able to fail, on its own."""

import json
import os
from pathlib import Path

import page
from demo_workspace import OTHER_HOST, WORKSPACE_HOST, WORKSPACE_ORIGIN, header
from e2e_case import E2ETestCase, main
from session import PYTHON, poll
from tls_files import SYSTEM_BUNDLE

HERE = Path(__file__).resolve().parent
TITLE = "<title>Morvane demo workspace</title>"
# curl's exit status when the server's certificate cannot be verified.
CURL_PEER_FAILED_VERIFICATION = 60
# GTlsCertificateFlags: G_TLS_CERTIFICATE_BAD_IDENTITY.
TLS_BAD_IDENTITY = 2


class DemoWorkspaceHost(E2ETestCase):
    def curl(self, session, *args):
        return session.run_tool(["curl", "--silent", "--show-error", "--max-time", "30", *args], check=False)

    def test_curl_reaches_the_workspace_host_with_tls_verified(self):
        session = self.start(launch=False, workspace=True)
        # The machine's usual trust store, which inside is the bind-mounted bundle.
        usual = self.curl(session, f"{WORKSPACE_ORIGIN}/")
        self.assertEqual(usual.returncode, 0, usual.stderr)
        self.assertIn(TITLE, usual.stdout)
        named = self.curl(session, "--cacert", str(session.workspace.tls.bundle), f"{WORKSPACE_ORIGIN}/lookup")
        self.assertEqual(named.returncode, 0, named.stderr)
        self.assertIn("<h1>Carrier lookup</h1>", named.stdout)

        seen = session.workspace.requests("/")
        self.assertEqual(len(seen), 1, session.workspace.summary())
        self.assertEqual((seen[0]["scheme"], seen[0]["port"], seen[0]["method"]), ("https", 443, "GET"))
        self.assertTrue(header(seen[0], "User-Agent").startswith("curl/"), seen[0])
        self.assertEqual(len(session.workspace.requests("/lookup")), 1, session.workspace.summary())

    def test_a_bundle_without_the_test_authority_is_refused(self):
        session = self.start(launch=False, workspace=True)
        system_only = session.root / "system-only.crt"
        system_only.write_bytes(SYSTEM_BUNDLE.read_bytes())
        refused = self.curl(session, "--cacert", str(system_only), f"{WORKSPACE_ORIGIN}/")
        self.assertEqual(refused.returncode, CURL_PEER_FAILED_VERIFICATION, refused.stderr)
        # The handshake failed, so no request was ever made.
        self.assertEqual(session.workspace.requests(), [])

    def test_webkit_loads_the_workspace_origin_with_tls_verified(self):
        session = self.start(launch=False, workspace=True)
        fetch = lambda url: json.loads(  # noqa: E731
            session.run_tool([PYTHON, str(HERE / "webkit_fetch.py"), url], timeout=120).stdout)
        loaded = fetch(f"{WORKSPACE_ORIGIN}/")
        self.assertEqual(loaded, {"uri": f"{WORKSPACE_ORIGIN}/", "title": "Morvane demo workspace",
                                  "tls_errors": 0, "error": None})
        request = session.workspace.requests("/")[0]
        self.assertIn("WebKit", header(request, "User-Agent"))
        # The same server under a name its certificate does not carry is refused.
        by_address = fetch("https://127.0.0.1/")
        self.assertEqual((by_address["title"], by_address["tls_errors"]), (None, TLS_BAD_IDENTITY), by_address)

    def test_names_resolve_with_address_configuration_and_every_listener_logs(self):
        session = self.start(launch=False, workspace=True)
        # As WebKit's resolver asks: one address family at a time, with AI_ADDRCONFIG, which
        # finds nothing while loopback is the only address.
        lookup = ("import socket; print(sorted({a[4][0] for a in socket.getaddrinfo("
                  "'%s', 443, family=socket.AF_INET, type=socket.SOCK_STREAM, flags=socket.AI_ADDRCONFIG)}))")
        for host in (WORKSPACE_HOST, OTHER_HOST):
            found = session.run_tool([PYTHON, "-c", lookup % host]).stdout.strip()
            self.assertEqual(found, "['127.0.0.1']", host)

        for url in (f"https://{OTHER_HOST}/", f"http://{WORKSPACE_HOST}/saved", f"https://{WORKSPACE_HOST}:8443/saved"):
            self.assertEqual(self.curl(session, "--output", "/dev/null", url).returncode, 0, url)
        away = self.curl(session, "--output", "/dev/null", "--write-out", "%{http_code} %{redirect_url}",
                         f"{WORKSPACE_ORIGIN}/away")
        self.assertEqual(away.stdout, f"302 https://{OTHER_HOST}/carriers?via=away")

        log = [(r["scheme"], r["port"], header(r, "Host"), r["path"], r["status"])
               for r in session.workspace.requests()]
        self.assertEqual(log, [
            ("https", 443, OTHER_HOST, "/", 200),
            ("http", 80, WORKSPACE_HOST, "/saved", 200),
            ("https", 8443, f"{WORKSPACE_HOST}:8443", "/saved", 200),
            ("https", 443, WORKSPACE_HOST, "/away", 302),
        ])

    def test_links_opened_through_gio_reach_the_recorder(self):
        session = self.start(launch=False, workspace=True)
        links = ["tel:123", "mailto:desk@morvane.test", f"https://{OTHER_HOST}/carriers"]
        for link in links:
            session.run_tool(["gio", "open", link])
        poll("the recorder to be handed every link", lambda: len(session.handed_urls.urls()) >= len(links),
             describe=lambda: f"recorded: {session.handed_urls.urls()}")
        # Each launch is a process of its own, so only the set is certain, not the order.
        self.assertEqual(sorted(session.handed_urls.urls()), sorted(links))
        # Nothing fetched them: the handler only writes them down.
        self.assertEqual(session.workspace.requests(), [])

    def test_program_runs_inside_the_private_network(self):
        session = self.start(workspace=True)
        page.wait_rendered(session)
        inside = session.run_tool(["readlink", "/proc/self/ns/net"]).stdout.strip()
        self.assertNotEqual(inside, os.readlink("/proc/self/ns/net"))
        self.assertEqual(os.readlink(f"/proc/{session.app.pid}/ns/net"), inside)
        # The program's view of the files is the private mount namespace's, with its hosts file
        # and trust bundle in place of the machine's.
        program_root = Path(f"/proc/{session.app.pid}/root")
        self.assertIn(f"127.0.0.1 {WORKSPACE_HOST}", (program_root / "etc/hosts").read_text())
        self.assertEqual((program_root / str(SYSTEM_BUNDLE).lstrip("/")).read_bytes(),
                         session.workspace.tls.bundle.read_bytes())
        self.assertNotEqual(SYSTEM_BUNDLE.read_bytes(), session.workspace.tls.bundle.read_bytes())


if __name__ == "__main__":
    main()
