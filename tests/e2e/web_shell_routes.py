"""The workspace's pages for the web shell's tests (loaded by site_server.py --routes).

The workspace window opens the site's root, so "/" here is a page of these tests' own: a sign-in
that sets a 30-day cookie, a page that reports its width (which zoom changes) and what is
selected (which find in page changes), a field that keeps F5 and Alt+Right to itself, text fields for spelling,
and a link to a second page. Every report is a request to /report, which the log keeps.
"""

HOME_TITLE = "Web shell home"
SECOND_TITLE = "Web shell second"
SESSION_COOKIE = "morvane_session=signed-in-agent"
FIND_WORD = "quixotic"

HTML = {"Content-Type": "text/html; charset=utf-8"}

HOME = f"""<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>{HOME_TITLE}</title>
<style>
  body {{ margin: 0; font: 16px sans-serif; background: #fff; }}
  textarea {{ position: fixed; left: 20px; width: 480px; height: 60px; font: 22px sans-serif;
             border: 1px solid #888; background: #fff; color: #000; }}
  #ws-misspelt {{ top: 20px; }}
  #ws-spelt {{ top: 100px; }}
  #ws-rest {{ position: absolute; top: 200px; left: 20px; }}
</style></head>
<body>
<textarea id="ws-misspelt" spellcheck="true"></textarea>
<textarea id="ws-spelt" spellcheck="true"></textarea>
<div id="ws-rest">
  <p><a id="ws-sign-in" href="/sign-in">Sign in</a> · <a id="ws-to-second" href="/second">Second page</a></p>
  <p>An uncommon word to find: {FIND_WORD}.</p>
  <input id="ws-keeper" aria-label="keeps F5 and Alt+Right" value="">
</div>
<script>
  const report = (what) => fetch('/report?' + what, {{cache: 'no-store'}});
  addEventListener('load', () => report('width=' + innerWidth));
  addEventListener('resize', () => report('width=' + innerWidth));
  document.addEventListener('selectionchange', () => {{
    const text = String(getSelection());
    if (text) report('selected=' + encodeURIComponent(text));
  }});
  document.getElementById('ws-keeper').addEventListener('keydown', (e) => {{
    if (e.key === 'F5') {{ e.preventDefault(); report('kept=F5'); }}
    if (e.altKey && e.key === 'ArrowRight') {{ e.preventDefault(); report('kept=Alt%2BRight'); }}
  }});
</script>
</body></html>
""".encode()

SECOND = f"""<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>{SECOND_TITLE}</title></head>
<body><p>The second page.</p></body></html>
""".encode()


def _page(body: bytes):
    return lambda _request: (200, HTML, body)


def _sign_in(_request):
    # A sign-in of the usual kind: a session cookie that outlives the browser for 30 days.
    return 302, {"Location": "/", "Set-Cookie": f"{SESSION_COOKIE}; Max-Age=2592000; Path=/; Secure; HttpOnly",
                 "Content-Type": "text/plain; charset=utf-8"}, b"Signed in\n"


def _report(_request):
    return 204, {}, b""


def routes(_site):
    return {"/": _page(HOME), "/second": _page(SECOND), "/sign-in": _sign_in, "/report": _report}
