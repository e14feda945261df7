"use strict";

(() => {
  const GENERIC_ERROR = "This action could not finish. Check your connection and try again.";
  const REFRESH_INTERVAL_MS = 15000;

  const TEXT = {
    opening: "Opening your workspace…",
    opened: "Workspace opened. If your connection drops, retry from this screen.",
    confirmReconnect: "Reconnect reloads the workspace. Save any unsaved notes first. Continue?",
    confirmInstall: "Save your notes and finish calls first. Restart Morvane to install the downloaded update?",
    confirmQuit: "Save your work first. Quit Morvane? A downloaded update will be installed if available.",
  };

  // The program marks its packaged page with the platform it was built for. The page's own
  // words are the Windows program's; another platform replaces those that name Windows.
  const PLATFORM_TEXT = {
    linux: {
      startup: " Launch at sign-in",
      installer: "Office pilot · Debian package is not publisher-signed.",
    },
  };

  const byId = (id) => document.getElementById(id);
  const ui = {
    open: byId("open"),
    retry: byId("retry"),
    connection: byId("connection"),
    startup: byId("startup"),
    notifications: byId("notifications"),
    version: byId("version"),
    updates: byId("updates"),
    check: byId("check"),
    install: byId("install"),
    quit: byId("quit"),
    error: byId("error"),
  };

  function applyPlatformText() {
    const words = PLATFORM_TEXT[document.documentElement.dataset.platform];
    if (!words) {
      return;
    }
    // The box comes first inside its label; the words are the text after it.
    ui.startup.nextSibling.nodeValue = words.startup;
    document.querySelector("footer > p:nth-of-type(2)").textContent = words.installer;
  }

  // A missing bridge throws here, inside the wrapper, so it ends in the
  // generic error like any other failed call.
  function invoke(command, args = {}) {
    return window.morvane.invoke(command, args);
  }

  // Command errors are never shown: they may carry internal details, and the
  // user can act on only one thing anyway, which is to try again.
  async function action(operation) {
    ui.error.textContent = "";
    try {
      await operation();
    } catch {
      ui.error.textContent = GENERIC_ERROR;
    }
  }

  function isStatus(status) {
    return (
      status !== null &&
      typeof status === "object" &&
      typeof status.version === "string" &&
      typeof status.startup === "boolean" &&
      typeof status.notifications === "boolean" &&
      typeof status.update_status === "string" &&
      typeof status.update_ready === "boolean"
    );
  }

  // Refreshes can overlap (the timer keeps running while a slow call is out);
  // only the most recently started one may write, so an old answer arriving
  // late never undoes a newer one.
  let latestRefresh = 0;

  async function refresh() {
    const ticket = ++latestRefresh;
    const status = await invoke("desktop_status");
    // Checked before anything is written, so a malformed answer leaves the
    // page exactly as it was, the same as a failed call.
    if (!isStatus(status)) {
      throw new Error("malformed desktop status");
    }
    if (ticket !== latestRefresh) {
      return;
    }
    ui.version.textContent = `v${status.version}`;
    ui.startup.checked = status.startup;
    ui.notifications.checked = status.notifications;
    ui.updates.textContent = status.update_status;
    ui.install.hidden = !status.update_ready;
  }

  function confirmThen(question, command) {
    if (window.confirm(question)) {
      action(() => invoke(command));
    }
  }

  function bindPreference(box, command) {
    box.addEventListener("change", () => {
      // Read now: by the time the call answers the user may have clicked again.
      const enabled = box.checked;
      action(async () => {
        await invoke(command, { enabled });
        await refresh();
      });
    });
  }

  ui.open.addEventListener("click", () => {
    action(async () => {
      ui.connection.textContent = TEXT.opening;
      await invoke("open_workspace");
      ui.connection.textContent = TEXT.opened;
    });
  });

  ui.retry.addEventListener("click", () => confirmThen(TEXT.confirmReconnect, "reconnect_workspace"));

  bindPreference(ui.startup, "set_startup");
  bindPreference(ui.notifications, "set_notifications");

  ui.check.addEventListener("click", () => {
    // A disabled button gets no clicks from the user; this also stops a click
    // dispatched by script while the check is still out.
    if (ui.check.disabled) {
      return;
    }
    ui.check.disabled = true;
    action(async () => {
      await invoke("check_updates");
      await refresh();
    }).finally(() => {
      ui.check.disabled = false;
    });
  });

  ui.install.addEventListener("click", () => confirmThen(TEXT.confirmInstall, "install_update"));
  ui.quit.addEventListener("click", () => confirmThen(TEXT.confirmQuit, "quit_app"));

  applyPlatformText();
  action(refresh);
  window.setInterval(() => action(refresh), REFRESH_INTERVAL_MS);
})();
