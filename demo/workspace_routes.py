"""The demo workspace's answers that are not files (loaded by site_server.py --routes).

The desktop update channel is made when the server starts, in update_channel.py beside this file.
"""

import json
import os
from pathlib import Path

import update_channel

# Another origin: the desktop program must not follow a workspace page there.
AWAY_TARGET = "https://partner.morvane.test/carriers?via=away"
# A page no web address serves: the program must leave the workspace page where it was.
DATA_TARGET = "data:text/html,%3Ctitle%3ENot%20the%20workspace%3C/title%3ERedirected%20away"

# How long after the page first loads the demo callback falls due, in seconds. A person trying
# the demo waits a minute; a test sets a few seconds here, in the server's environment, because
# the workspace window always opens the site's root and so cannot be handed a setting itself.
REMINDER_DELAY_VARIABLE = "MORVANE_DEMO_REMINDER_DELAY"
DEFAULT_REMINDER_DELAY = 60
DEMO_IDENTITY = "demo-user"
DEMO_CALLBACK_ID = "demo-callback"

JSON_TYPE = {"Content-Type": "application/json; charset=utf-8"}


def redirect(location: str):
    return lambda _request: (302, {"Location": location, "Content-Type": "text/plain; charset=utf-8"},
                             f"Moved to {location}\n".encode())


def reminder_delay() -> int:
    text = os.environ.get(REMINDER_DELAY_VARIABLE, "")
    if not text:
        return DEFAULT_REMINDER_DELAY
    delay = int(text)
    if not 0 <= delay <= 86400:
        raise ValueError(f"{REMINDER_DELAY_VARIABLE}={text}: not between 0 and 86400 seconds")
    return delay


def callback_list(delay: int):
    """The signed-in user's callbacks as the page fetches them (demo/workspace/reminders.js).

    Due times are relative to the page's first load: the server does not know when that was."""
    body = json.dumps({"identity": DEMO_IDENTITY,
                       "callbacks": [{"id": DEMO_CALLBACK_ID, "dueAfterSeconds": delay}]}).encode()
    return lambda _request: (200, JSON_TYPE, body)


def push_report(_request):
    # The page says how its push to the program went; the request log is the record.
    return 204, {}, b""


def routes(site: Path) -> dict:
    return {
        "/away": redirect(AWAY_TARGET),
        "/to-data": redirect(DATA_TARGET),
        "/reminders.json": callback_list(reminder_delay()),
        "/reminders/pushed": push_report,
        **update_channel.routes(site),
    }
