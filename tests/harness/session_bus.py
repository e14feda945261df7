"""How a private D-Bus session bus is configured: with no services but accessibility, or the usual ones."""

from __future__ import annotations

import os
from pathlib import Path

from polling import SessionError

_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:dir={socket_dir}</listen>
  <auth>EXTERNAL</auth>
  <servicedir>{service_dir}</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""

_A11Y_SERVICE = """[D-BUS Service]
Name=org.a11y.Bus
Exec={launcher}
"""

_A11Y_LAUNCHERS = ("/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher")


def bus_config_arguments(folder: Path, usual_services: bool) -> list[str]:
    """dbus-daemon's arguments for a session bus with its socket in `folder`.

    The usual services are whatever the machine's session bus would start on demand
    (portals, dconf, the accessibility bus), as a person's desktop has them. Without
    them only the accessibility bus can be started: portals, dconf and the like would
    otherwise mount FUSE file systems in the runtime folder and make runs depend on
    what the machine happens to have."""
    if usual_services:
        return ["--session"]
    service_dir = folder / "services"
    service_dir.mkdir(parents=True)
    launcher = next((p for p in _A11Y_LAUNCHERS if os.access(p, os.X_OK)), None)
    if launcher is None:
        raise SessionError("at-spi-bus-launcher not found; install at-spi2-core")
    (service_dir / "org.a11y.Bus.service").write_text(_A11Y_SERVICE.format(launcher=launcher))
    config = folder / "session.conf"
    config.write_text(_BUS_CONFIG.format(socket_dir=folder, service_dir=service_dir))
    return [f"--config-file={config}"]
