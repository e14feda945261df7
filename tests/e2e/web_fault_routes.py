"""A workspace page that attacks the program (loaded by demo/site_server.py --routes).

The site's root becomes a page with buttons that: add a frame of the partner site (by a click); add a
frame of the partner site answering with an attachment; follow a link to an attachment of the
workspace itself; navigate to the workspace host over plain http; and set `location` to the partner
site every 100 ms from a timer no click started (after the click's gesture has run out)."""

ATTACHMENT_PATH = "/contract.pdf"
ATTACHMENT_NAME = "contract.pdf"
ATTACHMENT_BODY = b"%PDF-1.4 the server's contract\n"

PAGE = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Faults</title></head>
<body><h1>Faults</h1>
<button id="add-frame">Add partner frame</button>
<button id="add-download-frame">Add partner download frame</button>
<a id="download-here" href="%(path)s">Download the contract</a>
<button id="to-http">Go to plain http</button>
<button id="loop">Leave every 100 ms</button>
<p id="loop-status">idle</p>
<div id="frames"></div>
<script>
'use strict';
const frame = (src) => {
  const element = document.createElement('iframe');
  element.src = src;
  document.getElementById('frames').appendChild(element);
};
document.getElementById('add-frame').addEventListener('click',
  () => frame('https://partner.morvane.test/partner-card'));
document.getElementById('add-download-frame').addEventListener('click',
  () => frame('https://partner.morvane.test%(path)s'));
document.getElementById('to-http').addEventListener('click', () => {
  location.href = 'http://workspace.morvane.test/clear-text';
});
document.getElementById('loop').addEventListener('click', () => {
  // Long after the click, so that no gesture carries over to the timer.
  setTimeout(() => {
    let visit = 0;
    document.getElementById('loop-status').textContent = 'running';
    setInterval(() => { visit += 1; location.href = `https://partner.morvane.test/carriers?visit=${visit}`; }, 100);
  }, 2000);
});
</script></body></html>
"""


def routes(_site):
    page = PAGE % {"path": ATTACHMENT_PATH}
    return {
        "/": lambda _request: (200, {"Content-Type": "text/html; charset=utf-8"}, page.encode()),
        ATTACHMENT_PATH: lambda _request: (200, {
            "Content-Type": "application/pdf",
            "Content-Disposition": f'attachment; filename="{ATTACHMENT_NAME}"'}, ATTACHMENT_BODY),
    }
