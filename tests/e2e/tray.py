"""Talks to the program's tray item over D-Bus the way a desktop panel does."""

from __future__ import annotations

import time

import dbus

from session import Session, SessionError, poll

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"


class TrayItem:
    def __init__(self, session: Session, entry: str):
        self._bus = dbus.bus.BusConnection(session.bus_address)
        name, slash, path = entry.partition("/")
        self.bus_name = name
        self.path = slash + path
        self._item = self._bus.get_object(self.bus_name, self.path, introspect=False)

    def property(self, name: str):
        return self._item.Get(ITEM, name, dbus_interface=dbus.PROPERTIES_IFACE)

    def menu_items(self) -> list[dict]:
        """The top-level entries of the item's menu, in display order."""
        menu = self._bus.get_object(self.bus_name, str(self.property("Menu")), introspect=False)
        _revision, layout = menu.GetLayout(0, -1, dbus.Array([], signature="s"), dbus_interface=MENU)
        _root_id, _root_props, children = layout
        items = []
        for child in children:
            child_id, props, grandchildren = child
            items.append({
                "id": int(child_id),
                "label": str(props.get("label", "")),
                "type": str(props.get("type", "standard")),
                "enabled": bool(props.get("enabled", True)),
                "visible": bool(props.get("visible", True)),
                "toggle_type": str(props.get("toggle-type", "")),
                "children_display": str(props.get("children-display", "")),
                "submenu_items": len(grandchildren),
            })
        return items

    def click(self, menu_item_id: int) -> None:
        menu = self._bus.get_object(self.bus_name, str(self.property("Menu")), introspect=False)
        menu.Event(dbus.Int32(menu_item_id), "clicked", dbus.Int32(0, variant_level=1),
                   dbus.UInt32(int(time.time()) & 0xFFFFFFFF), dbus_interface=MENU)

    def close(self) -> None:
        self._bus.close()


def wait_for_item(session: Session, timeout: float = 30.0) -> TrayItem:
    bus = dbus.bus.BusConnection(session.bus_address)
    try:
        watcher = bus.get_object(WATCHER, "/StatusNotifierWatcher", introspect=False)

        def probe():
            session.assert_running()
            return list(watcher.Get(WATCHER, "RegisteredStatusNotifierItems",
                                    dbus_interface=dbus.PROPERTIES_IFACE))
        items = poll("the program to register its tray item", probe, timeout,
                     describe=lambda: session.log_tail())
    finally:
        bus.close()
    if len(items) != 1:
        raise SessionError(f"expected one tray item, the watcher holds {items}")
    return TrayItem(session, str(items[0]))
