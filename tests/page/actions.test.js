"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { GENERIC_ERROR, createBridge, openPage, status } = require("./harness");

const REFRESH_MS = 15000;
const OPENING = "Opening your workspace\u2026";
const OPENED = "Workspace opened. If your connection drops, retry from this screen.";

// Calls made after the page finished loading.
function callsSince(page, mark) {
  return page.bridge.calls.slice(mark);
}

test("open: shows the opening text while the call runs, then the opened text", async () => {
  const page = await openPage();
  const held = page.bridge.hold("open_workspace");
  const mark = page.bridge.calls.length;
  await page.click("open");
  assert.equal(page.text("connection"), OPENING);
  assert.deepEqual(callsSince(page, mark), [{ command: "open_workspace", args: {} }]);
  held[0].resolve(null);
  await page.clock.tick(0);
  assert.equal(page.text("connection"), OPENED);
  assert.equal(page.text("error"), "");
});

test("open: a failure keeps the opening text and shows the generic error; the next refresh clears only the error", async () => {
  const page = await openPage();
  page.bridge.fail("open_workspace", "workspace origin unreachable");
  await page.click("open");
  assert.equal(page.text("connection"), OPENING);
  assert.equal(page.text("error"), GENERIC_ERROR);

  await page.clock.tick(REFRESH_MS);
  assert.equal(page.text("error"), "");
  assert.equal(page.text("connection"), OPENING);
});

test("any action that starts empties a shown error first", async () => {
  const bridge = createBridge();
  bridge.fail("desktop_status");
  const page = await openPage({ bridge });
  assert.equal(page.text("error"), GENERIC_ERROR);
  page.bridge.hold("open_workspace");
  await page.click("open");
  assert.equal(page.text("error"), "", "cleared while the open call is still out");
});

const CONFIRMATIONS = [
  {
    button: "retry",
    question: "Reconnect reloads the workspace. Save any unsaved notes first. Continue?",
    command: "reconnect_workspace",
  },
  {
    button: "install",
    question: "Save your notes and finish calls first. Restart Morvane to install the downloaded update?",
    command: "install_update",
  },
  {
    button: "quit",
    question: "Save your work first. Quit Morvane? A downloaded update will be installed if available.",
    command: "quit_app",
  },
];

const PRIOR_ERROR_STATES = [
  { name: "no error shown", failFirstRefresh: false, errorText: "" },
  { name: "an error shown", failFirstRefresh: true, errorText: GENERIC_ERROR },
];

// The install button is shown only with an update ready, so every page here
// has one ready.
async function pageWithUpdateReady({ failFirstRefresh }) {
  const bridge = createBridge();
  if (failFirstRefresh) {
    bridge.fail("desktop_status");
    const page = await openPage({ bridge });
    page.byId("install").hidden = false;
    return page;
  }
  bridge.succeed("desktop_status", status({ update_ready: true }));
  return openPage({ bridge });
}

for (const { button, question, command } of CONFIRMATIONS) {
  for (const prior of PRIOR_ERROR_STATES) {
    test(`${button}: cancelling the confirmation calls nothing and leaves the error as it was (${prior.name})`, async () => {
      const page = await pageWithUpdateReady(prior);
      page.bridge.succeed(command, null);
      page.answerConfirm(false);
      const mark = page.bridge.calls.length;
      await page.click(button);
      assert.deepEqual(page.confirms, [question]);
      assert.deepEqual(callsSince(page, mark), []);
      assert.equal(page.text("error"), prior.errorText);
    });
  }

  test(`${button}: accepting the confirmation calls ${command} with no arguments`, async () => {
    const page = await pageWithUpdateReady({ failFirstRefresh: true });
    page.bridge.succeed(command, null);
    page.answerConfirm(true);
    const mark = page.bridge.calls.length;
    await page.click(button);
    assert.deepEqual(page.confirms, [question]);
    assert.deepEqual(callsSince(page, mark), [{ command, args: {} }]);
    assert.equal(page.text("error"), "", "the wrapper cleared the earlier error");
  });

  test(`${button}: a failing ${command} after acceptance shows only the generic error`, async () => {
    const page = await pageWithUpdateReady({ failFirstRefresh: false });
    const message = `${command} failed: installer missing`;
    page.bridge.fail(command, message);
    page.answerConfirm(true);
    const before = page.snapshot();
    await page.click(button);
    assert.equal(page.text("error"), GENERIC_ERROR);
    assert.ok(!page.document.body.textContent.includes(message));
    assert.deepEqual(page.snapshot(), before);
  });
}

test("buttons without a confirmation never ask", async () => {
  const page = await openPage();
  page.bridge.succeed("open_workspace", null);
  page.bridge.succeed("check_updates", null);
  await page.click("open");
  await page.click("check");
  assert.deepEqual(page.confirms, []);
});

const PREFERENCES = [
  { id: "startup", command: "set_startup" },
  { id: "notifications", command: "set_notifications" },
];

const STARTING_STATES = [false, true];

for (const { id, command } of PREFERENCES) {
  for (const from of STARTING_STATES) {
    const to = !from;

    test(`${id}: switching ${from ? "off" : "on"} calls ${command} with enabled ${to}, then refreshes`, async () => {
      const page = await openPage({ initialStatus: status({ [id]: from }) });
      assert.equal(page.byId(id).checked, from);
      page.bridge.succeed(command, null);
      page.bridge.succeed("desktop_status", status({ [id]: to }));
      const mark = page.bridge.calls.length;
      await page.click(id);
      assert.deepEqual(callsSince(page, mark), [
        { command, args: { enabled: to } },
        { command: "desktop_status", args: {} },
      ]);
      assert.equal(page.byId(id).checked, to);
      assert.equal(page.text("error"), "");
    });

    test(`${id}: when ${command} fails the box keeps the user's state (${to}) until the next refresh`, async () => {
      const page = await openPage({ initialStatus: status({ [id]: from }) });
      page.bridge.fail(command, "could not write preferences.json");
      const mark = page.bridge.calls.length;
      await page.click(id);
      assert.deepEqual(callsSince(page, mark), [{ command, args: { enabled: to } }], "no refresh after a failure");
      assert.equal(page.byId(id).checked, to);
      assert.equal(page.text("error"), GENERIC_ERROR);

      await page.clock.tick(REFRESH_MS);
      assert.equal(page.byId(id).checked, from, "the stored value is shown again");
      assert.equal(page.text("error"), "");
    });
  }

  test(`${id}: the state sent is the one the user set, even if the box changes again before the answer`, async () => {
    const page = await openPage({ initialStatus: status({ [id]: false }) });
    const held = page.bridge.hold(command);
    const mark = page.bridge.calls.length;
    await page.click(id);
    await page.click(id);
    assert.deepEqual(callsSince(page, mark), [
      { command, args: { enabled: true } },
      { command, args: { enabled: false } },
    ]);
    assert.equal(held.length, 2);
  });
}

const CHECK_OUTCOMES = [
  {
    name: "the check and the refresh succeed",
    script: (bridge) => bridge.succeed("desktop_status", status({ update_status: "Your desktop app is up to date." })),
    checkFails: false,
    expectedCalls: ["check_updates", "desktop_status"],
    error: "",
    updates: "Your desktop app is up to date.",
  },
  {
    name: "the check fails",
    script: () => {},
    checkFails: true,
    expectedCalls: ["check_updates"],
    error: GENERIC_ERROR,
    updates: "Automatic updates enabled for the office pilot channel.",
  },
  {
    name: "the check succeeds but the refresh after it fails",
    script: (bridge) => bridge.fail("desktop_status"),
    checkFails: false,
    expectedCalls: ["check_updates", "desktop_status"],
    error: GENERIC_ERROR,
    updates: "Automatic updates enabled for the office pilot channel.",
  },
];

const SECOND_CLICK_WAYS = [
  { name: "click()", press: (el) => el.click() },
  { name: "a dispatched click event", press: (el, window) => el.dispatchEvent(new window.MouseEvent("click", { bubbles: true })) },
];

for (const outcome of CHECK_OUTCOMES) {
  for (const way of SECOND_CLICK_WAYS) {
    test(`check: disabled while running, a second press (${way.name}) does nothing, enabled again when ${outcome.name}`, async () => {
      const page = await openPage();
      const held = page.bridge.hold("check_updates");
      const mark = page.bridge.calls.length;
      await page.click("check");
      assert.equal(page.byId("check").disabled, true);

      way.press(page.byId("check"), page.window);
      await page.clock.tick(0);
      assert.deepEqual(callsSince(page, mark).map((c) => c.command), ["check_updates"]);
      assert.deepEqual(callsSince(page, mark)[0].args, {});
      assert.equal(page.byId("check").disabled, true);

      outcome.script(page.bridge);
      if (outcome.checkFails) {
        held[0].reject("Update download or signature verification failed. Your installed app is unchanged.");
      } else {
        held[0].resolve(null);
      }
      await page.clock.tick(0);

      assert.equal(page.byId("check").disabled, false);
      assert.deepEqual(callsSince(page, mark).map((c) => c.command), outcome.expectedCalls);
      assert.equal(page.text("error"), outcome.error);
      assert.equal(page.text("updates"), outcome.updates);
    });
  }
}

test("check: can be pressed again once the previous check has finished", async () => {
  const page = await openPage();
  page.bridge.fail("check_updates");
  await page.click("check");
  page.bridge.succeed("check_updates", null);
  const mark = page.bridge.calls.length;
  await page.click("check");
  assert.deepEqual(callsSince(page, mark).map((c) => c.command), ["check_updates", "desktop_status"]);
});

test("driving every control calls only the page's own commands, never sync_reminders", async () => {
  const page = await openPage({ initialStatus: status({ update_ready: true }) });
  for (const command of ["open_workspace", "reconnect_workspace", "set_startup", "set_notifications", "check_updates", "install_update", "quit_app"]) {
    page.bridge.succeed(command, null);
  }
  page.answerConfirm(true);
  for (const id of ["open", "retry", "startup", "notifications", "check", "install", "quit"]) {
    await page.click(id);
  }
  await page.clock.tick(REFRESH_MS);
  assert.deepEqual(
    [...new Set(page.bridge.commands())].sort(),
    ["check_updates", "desktop_status", "install_update", "open_workspace", "quit_app", "reconnect_workspace", "set_notifications", "set_startup"],
  );
});
