"""Two workspace pages that WebKit may keep in its back/forward cache (loaded by demo/site_server.py
--routes).

The site's root becomes a page that pushes a reminder list to the program each time it is shown
(`pageshow`: at its load, and again when Back restores it from the cache) and reports how the push
went to PUSHED_PATH, saying whether the page was loaded or restored. Its link leads to a second page
whose button goes back. WebKit keeps a page in its cache only when nothing forbids it: no
`Cache-Control: no-store` on the page (the demo server sends it unless a route names its own),
no `unload` handler, no load still under way when the user leaves; these pages have none of them.
"""

PUSHED_PATH = "/cached/pushed"
FIRST_TITLE = "Cached first"
SECOND_TITLE = "Cached second"
IDENTITY = "cached-user"
CALLBACK_ID = "cached-callback"
# Stored, but looked at again before each use: a Back that WebKit could not serve from its cache
# then shows as a second request for the page.
CACHEABLE = {"Cache-Control": "no-cache"}

FIRST = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>%(first)s</title></head>
<body><h1>%(first)s</h1>
<a id="to-second" href="/second">The second page</a>
<p id="push-status">not pushed</p>
<script>
'use strict';
const push = async (restored) => {
  const due = Math.floor(Date.now() / 1000) + 3600;
  let result = 'accepted';
  try {
    await window.morvane.invoke('sync_reminders',
      { identity: '%(identity)s', rows: [{ id: '%(callback)s', due }] });
  } catch (message) {
    result = `refused: ${message}`;
  }
  document.getElementById('push-status').textContent = result;
  const query = new URLSearchParams({ result, shown: restored ? 'restored' : 'loaded' });
  await fetch(`%(pushed)s?${query}`, { method: 'POST' }).catch(() => {});
};
window.addEventListener('pageshow', (event) => push(event.persisted));
</script></body></html>
"""

SECOND = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>%(second)s</title></head>
<body><h1>%(second)s</h1>
<button id="back">Back</button>
<script>
'use strict';
document.getElementById('back').addEventListener('click', () => history.back());
</script></body></html>
"""


def routes(_site):
    values = {"first": FIRST_TITLE, "second": SECOND_TITLE, "identity": IDENTITY,
              "callback": CALLBACK_ID, "pushed": PUSHED_PATH}
    html = {"Content-Type": "text/html; charset=utf-8", **CACHEABLE}
    return {
        "/": lambda _request: (200, html, (FIRST % values).encode()),
        "/second": lambda _request: (200, html, (SECOND % values).encode()),
        # The request log is the record of each push.
        PUSHED_PATH: lambda _request: (204, dict(CACHEABLE), b""),
    }
