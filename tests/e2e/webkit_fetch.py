"""Loads one URL in a bare WebKitGTK view and prints what happened as JSON.

  webkit_fetch.py URL

Prints {"uri", "title", "tls_errors", "error"}: tls_errors is the GTlsCertificateFlags WebKit
reported for the main resource (0: verified), error the load failure's text, if any. Lets a
test see that WebKit itself, not only curl, reaches a server and trusts it, without the program.
"""

import json
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import GLib, Gtk, WebKit2  # noqa: E402

TIMEOUT_SECONDS = 60


def fetch(url: str) -> dict:
    result = {"uri": None, "title": None, "tls_errors": None, "error": None, "done": False}
    view = WebKit2.WebView()
    window = Gtk.OffscreenWindow()
    window.add(view)
    window.show_all()

    def done(**found):
        # A failed load also ends with FINISHED; the first word is the one that counts.
        if not result["done"]:
            result.update(found, done=True)
            Gtk.main_quit()

    def finished(_view, event):
        if event == WebKit2.LoadEvent.FINISHED:
            ok, _certificate, errors = view.get_tls_info()
            done(uri=view.get_uri(), title=view.get_title(), tls_errors=int(errors) if ok else None)

    def failed(_view, _event, uri, error):
        done(uri=uri, error=error.message)
        return True

    def failed_tls(_view, uri, _certificate, errors):
        done(uri=uri, tls_errors=int(errors), error="TLS errors")
        return True

    def timed_out():
        done(error=f"no answer within {TIMEOUT_SECONDS} s")
        return False

    view.connect("load-changed", finished)
    view.connect("load-failed", failed)
    view.connect("load-failed-with-tls-errors", failed_tls)
    GLib.timeout_add_seconds(TIMEOUT_SECONDS, timed_out)
    view.load_uri(url)
    Gtk.main()
    del result["done"]
    return result


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    print(json.dumps(fetch(sys.argv[1])))
