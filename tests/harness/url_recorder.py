"""A desktop's default handler for https, tel and mailto links that only writes down what it is given.

Registered through the XDG files GIO reads (a .desktop file in XDG_DATA_HOME/applications and
XDG_CONFIG_HOME/mimeapps.list), so a program that hands a link to "the default handler" hands it
here: no browser, dialler or mail program of the machine ever starts, and a test reads the list.
"""

from __future__ import annotations

import stat
from pathlib import Path

SCHEMES = ("https", "tel", "mailto")
DESKTOP_ID = "morvane-test-url-recorder.desktop"

_SCRIPT = """#!/bin/sh
# One line per launch; GIO starts one process for each link (%u).
printf '%s\\n' "$1" >> '{log}'
"""

_DESKTOP_ENTRY = """[Desktop Entry]
Type=Application
Name=Link recorder for tests
Exec={script} %u
NoDisplay=true
Terminal=false
MimeType={mime_types}
"""


class UrlRecorder:
    def __init__(self, desktop):
        """Installs the handler in `desktop`'s XDG folders (XDG_DATA_HOME and XDG_CONFIG_HOME must be set)."""
        self.log = desktop.logs / "handed-urls.log"
        self.log.touch()
        script = desktop.root / "bin" / "record-url"
        script.parent.mkdir(exist_ok=True)
        script.write_text(_SCRIPT.format(log=self.log))
        script.chmod(script.stat().st_mode | stat.S_IXUSR)
        mime_types = [f"x-scheme-handler/{scheme}" for scheme in SCHEMES]
        applications = Path(desktop.env["XDG_DATA_HOME"]) / "applications"
        applications.mkdir(parents=True, exist_ok=True)
        (applications / DESKTOP_ID).write_text(_DESKTOP_ENTRY.format(script=script, mime_types=";".join(mime_types) + ";"))
        defaults = "".join(f"{mime}={DESKTOP_ID}\n" for mime in mime_types)
        (Path(desktop.env["XDG_CONFIG_HOME"]) / "mimeapps.list").write_text(
            f"[Default Applications]\n{defaults}\n[Added Associations]\n{defaults.replace('.desktop', '.desktop;')}")

    def urls(self) -> list[str]:
        """Every link handed over so far, in order."""
        return self.log.read_text().splitlines()
