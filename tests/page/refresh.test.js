"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { GENERIC_ERROR, createBridge, openPage, status } = require("./harness");

const REFRESH_MS = 15000;
const INITIAL_UPDATES_TEXT = "Checking desktop status\u2026";

const FIRST_REFRESH_CASES = [
  {
    name: "defaults right after start",
    status: status(),
    expected: {
      version: "v0.1.1",
      startup: false,
      notifications: true,
      updates: "Automatic updates enabled for the office pilot channel.",
      installHidden: true,
    },
  },
  {
    name: "both preferences on and an update ready",
    status: status({
      startup: true,
      notifications: true,
      update_status: "Version 0.1.2 downloaded and verified. Save your work, then restart to update.",
      update_ready: true,
    }),
    expected: {
      version: "v0.1.1",
      startup: true,
      notifications: true,
      updates: "Version 0.1.2 downloaded and verified. Save your work, then restart to update.",
      installHidden: false,
    },
  },
  {
    name: "both preferences off, another version, check running",
    status: status({
      version: "2.10.0",
      startup: false,
      notifications: false,
      update_status: "Checking for a desktop update\u2026",
    }),
    expected: {
      version: "v2.10.0",
      startup: false,
      notifications: false,
      updates: "Checking for a desktop update\u2026",
      installHidden: true,
    },
  },
];

for (const { name, status: reported, expected } of FIRST_REFRESH_CASES) {
  test(`first refresh applies all five members: ${name}`, async () => {
    const page = await openPage({ initialStatus: reported });
    assert.deepEqual(page.bridge.calls, [{ command: "desktop_status", args: {} }]);
    const { version, startup, notifications, updates, installHidden } = page.snapshot();
    assert.deepEqual({ version, startup, notifications, updates, installHidden }, expected);
    assert.equal(page.text("error"), "");
  });
}

test("refresh repeats every 15000 ms and not before", async () => {
  const page = await openPage();
  assert.deepEqual(page.clock.pendingIntervals(), [REFRESH_MS]);
  const refreshes = () => page.bridge.commands().filter((c) => c === "desktop_status").length;
  assert.equal(refreshes(), 1);
  await page.clock.tick(REFRESH_MS - 1);
  assert.equal(refreshes(), 1);
  await page.clock.tick(1);
  assert.equal(refreshes(), 2);
  await page.clock.tick(REFRESH_MS * 3);
  assert.equal(refreshes(), 5);
  assert.ok(page.bridge.calls.every((call) => call.command === "desktop_status" && Object.keys(call.args).length === 0));
});

test("a later refresh reporting update_ready reveals install without user action, and hides it again", async () => {
  const page = await openPage();
  assert.equal(page.byId("install").hidden, true);
  await page.clock.tick(REFRESH_MS);
  assert.equal(page.byId("install").hidden, true, "still not ready");

  page.bridge.succeed("desktop_status", status({ update_ready: true, update_status: "Version 0.2.0 downloaded and verified. Save your work, then restart to update." }));
  await page.clock.tick(REFRESH_MS);
  assert.equal(page.byId("install").hidden, false);
  assert.equal(page.text("updates"), "Version 0.2.0 downloaded and verified. Save your work, then restart to update.");

  page.bridge.succeed("desktop_status", status({ update_ready: false }));
  await page.clock.tick(REFRESH_MS);
  assert.equal(page.byId("install").hidden, true);
});

test("a later refresh brings preferences changed elsewhere into step", async () => {
  const page = await openPage({ initialStatus: status({ startup: false, notifications: true }) });
  page.bridge.succeed("desktop_status", status({ startup: true, notifications: false }));
  await page.clock.tick(REFRESH_MS);
  assert.equal(page.byId("startup").checked, true);
  assert.equal(page.byId("notifications").checked, false);
});

const FAILED_REFRESH_CASES = [
  { name: "rejected with a message", break: (bridge) => bridge.fail("desktop_status", "internal: lock poisoned at state.cpp:42") },
  { name: "rejected with an Error", break: (bridge) => bridge.reply("desktop_status", () => Promise.reject(new Error("internal detail"))) },
  { name: "answered with null", break: (bridge) => bridge.succeed("desktop_status", null) },
  { name: "answered with a member missing", break: (bridge) => bridge.succeed("desktop_status", { version: "9.9.9", startup: true, notifications: false, update_status: "x" }) },
  { name: "answered with a wrongly typed member", break: (bridge) => bridge.succeed("desktop_status", status({ version: "9.9.9", update_ready: "yes" })) },
];

for (const { name, break: breakBridge } of FAILED_REFRESH_CASES) {
  test(`a failed refresh (${name}) shows only the generic error; the next good one clears it`, async () => {
    const page = await openPage({ initialStatus: status({ startup: true, update_ready: true }) });
    const before = page.snapshot();
    breakBridge(page.bridge);
    await page.clock.tick(REFRESH_MS);
    assert.equal(page.text("error"), GENERIC_ERROR);
    assert.deepEqual(page.snapshot(), before);

    page.bridge.succeed("desktop_status", status({ startup: false }));
    await page.clock.tick(REFRESH_MS);
    assert.equal(page.text("error"), "");
    assert.equal(page.byId("startup").checked, false);
    assert.equal(page.byId("install").hidden, true);
  });
}

test("a failed first refresh leaves the page as loaded and shows the generic error", async () => {
  const bridge = createBridge();
  bridge.fail("desktop_status", "bridge refused the call");
  const page = await openPage({ bridge });
  assert.equal(page.text("error"), GENERIC_ERROR);
  assert.deepEqual(page.snapshot(), {
    version: "",
    startup: false,
    notifications: false,
    updates: INITIAL_UPDATES_TEXT,
    installHidden: true,
    connection: "",
    checkDisabled: false,
  });
});

test("without the command bridge every refresh ends in the generic error", async () => {
  const page = await openPage({ withBridge: false });
  assert.equal(page.text("error"), GENERIC_ERROR);
  assert.equal(page.text("updates"), INITIAL_UPDATES_TEXT);
  page.byId("error").textContent = "";
  await page.clock.tick(REFRESH_MS);
  assert.equal(page.text("error"), GENERIC_ERROR);
});

test("a command's own error message never reaches the page", async () => {
  const secret = "E_PREF_WRITE: /home/user/.config/app.morvane.desktop/preferences.json";
  const bridge = createBridge();
  bridge.fail("desktop_status", secret);
  const page = await openPage({ bridge });
  assert.equal(page.text("error"), GENERIC_ERROR);
  assert.ok(!page.document.body.textContent.includes(secret));
  assert.ok(!page.document.body.textContent.includes("E_PREF_WRITE"));
});

test("an older refresh answering after a newer one does not undo it", async () => {
  const bridge = createBridge();
  const held = bridge.hold("desktop_status");
  const page = await openPage({ bridge });
  await page.clock.tick(REFRESH_MS);
  assert.equal(held.length, 2, "both refreshes are out");

  held[1].resolve(status({ version: "0.2.0", startup: true }));
  await page.clock.tick(0);
  held[0].resolve(status({ version: "0.1.1", startup: false }));
  await page.clock.tick(0);

  assert.equal(page.text("version"), "v0.2.0");
  assert.equal(page.byId("startup").checked, true);
});
