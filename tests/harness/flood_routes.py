"""A workspace page that floods the program with reminder pushes (loaded by demo/site_server.py --routes).

The site's root, which the workspace window opens, becomes a page that waits until the file named
by MORVANE_FLOOD_GO_FILE exists, then keeps MORVANE_FLOOD_IN_FLIGHT (10000) `sync_reminders` calls
unanswered at once, each a valid push padded to MORVANE_FLOOD_PAD_BYTES (60 KiB) with a member
the program does not read (text, or with MORVANE_FLOOD_PAD_SHAPE=numbers an array of zeros),
for MORVANE_FLOOD_SECONDS (90). It tells the server when it starts (/flood/started) and, once
every call it made has been answered,
/flood/finished?sent=N&accepted=N&busy=N&other=N (busy: "Command bridge busy").
"""

import json
import os
from pathlib import Path

STARTED_PATH = "/flood/started"
FINISHED_PATH = "/flood/finished"
GO_PATH = "/flood/go"

PAGE = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Flood</title></head>
<body><h1>Flood</h1><p id="state">waiting</p>
<script>
(async () => {
  'use strict';
  const settings = %(settings)s;
  const state = document.getElementById('state');
  const post = (path) => fetch(path, { method: 'POST', cache: 'no-store' }).catch(() => {});
  const signalled = async (path) => {
    try {
      return (await fetch(path, { cache: 'no-store' })).ok;
    } catch {
      return false;
    }
  };
  const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  while (!(await signalled('%(go)s'))) await pause(100);

  // The member the program does not read: 60 KiB of text, or as many zeros in an array (a list of
  // small values costs a reader far more than text of the same length).
  const pad = settings.shape === 'numbers' ? new Array(settings.pad >> 1).fill(0) : 'x'.repeat(settings.pad);
  const args = { identity: 'flood', rows: [], pad };
  const ends = performance.now() + settings.seconds * 1000;
  let sent = 0, accepted = 0, busy = 0, other = 0, open = 0, stopping = false;
  let finish;
  const finished = new Promise((resolve) => { finish = resolve; });
  // The flood's end is read from the clock at each answer: while the answers keep the page's event
  // loop busy, neither its timers nor the responses to its fetches get a turn.
  const settled = () => {
    open -= 1;
    if (!stopping && performance.now() > ends) stopping = true;
    if (!stopping) call();
    else if (open === 0) finish();
  };
  const call = () => {
    sent += 1;
    open += 1;
    window.morvane.invoke('sync_reminders', args).then(
      () => { accepted += 1; settled(); },
      (message) => { if (message === 'Command bridge busy') busy += 1; else other += 1; settled(); });
  };
  post('%(started)s');
  state.textContent = 'flooding';
  for (let i = 0; i < settings.inFlight; i += 1) call();
  await finished;
  state.textContent = 'finished';
  post(`%(finished)s?sent=${sent}&accepted=${accepted}&busy=${busy}&other=${other}`);
})();
</script></body></html>
"""


def flag(variable: str):
    def answer(_request):
        name = os.environ.get(variable, "")
        present = bool(name) and Path(name).exists()
        return (200 if present else 404), {"Content-Type": "text/plain; charset=utf-8"}, b""
    return answer


def routes(_site: Path) -> dict:
    settings = {"inFlight": int(os.environ.get("MORVANE_FLOOD_IN_FLIGHT", "10000")),
                "pad": int(os.environ.get("MORVANE_FLOOD_PAD_BYTES", str(60 * 1024))),
                "shape": os.environ.get("MORVANE_FLOOD_PAD_SHAPE", "text"),
                "seconds": int(os.environ.get("MORVANE_FLOOD_SECONDS", "90"))}
    page = PAGE % {"settings": json.dumps(settings), "go": GO_PATH,
                   "started": STARTED_PATH, "finished": FINISHED_PATH}
    report = lambda _request: (204, {}, b"")  # noqa: E731 (the request log is the record)
    return {
        "/": lambda _request: (200, {"Content-Type": "text/html; charset=utf-8"}, page.encode()),
        GO_PATH: flag("MORVANE_FLOOD_GO_FILE"),
        STARTED_PATH: report,
        FINISHED_PATH: report,
    }
