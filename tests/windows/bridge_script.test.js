"use strict";

// The Windows bridge's page script, run in a context of its own with a stand-in of WebView2's
// chrome.webview: what the page's call posts, how replies settle it, and that frames get nothing.

const test = require("node:test");
const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const vm = require("node:vm");

const tool = process.env.MORVANE_BRIDGE_SCRIPT_TEXT;
const script = (...args) => execFileSync(tool, args, { encoding: "utf8" });
const BRIDGE = script();

// A window whose chrome.webview records what is posted and lets the test deliver replies.
function windowWith({ frame = false, webview = true, failPost = false } = {}) {
  const posted = [];
  const listeners = [];
  // Its own built-ins (Object, JSON, Promise), as a page has: what it does to them stays there.
  const context = { TextEncoder, TextDecoder, crypto };
  context.window = context;
  context.top = frame ? {} : context;
  if (webview) {
    context.chrome = {
      webview: {
        postMessage(message) {
          if (failPost) throw new Error("gone");
          posted.push(message);
        },
        addEventListener(type, listener) {
          if (type === "message") listeners.push(listener);
        },
      },
    };
  }
  vm.createContext(context);
  return {
    context,
    posted,
    run: (text) => vm.runInContext(text, context),
    reply: (data) => listeners.forEach((listener) => listener({ data })),
    lastCall: () => JSON.parse(posted.at(-1)),
  };
}

// The outcome in this realm's values, so that it compares with plain expectations.
const plain = (value) => (value === undefined ? value : JSON.parse(JSON.stringify(value)));
const settled = (promise) =>
  promise.then((value) => ({ value: plain(value) }), (error) => ({ error: plain(error) }));

test("the top-level document gets window.morvane with invoke alone, fixed", () => {
  const page = windowWith();
  page.run(BRIDGE);
  const descriptor = Object.getOwnPropertyDescriptor(page.context, "morvane");
  assert.equal(descriptor.writable, false);
  assert.equal(descriptor.configurable, false);
  assert.deepEqual([...Object.keys(page.context.morvane)], ["invoke"]);
  assert.equal(Object.isFrozen(page.context.morvane), true);
});

for (const { name, options } of [
  { name: "a frame's document", options: { frame: true } },
  { name: "a page without chrome.webview", options: { webview: false } },
]) {
  test(`${name} gets nothing`, () => {
    const page = windowWith(options);
    page.run(BRIDGE);
    assert.equal(page.context.morvane, undefined);
  });
}

test("a call posts its command and its arguments' JSON text under a fresh number", async () => {
  const page = windowWith();
  page.run(BRIDGE);
  const rows = [
    { name: "arguments", command: "set_startup", args: { enabled: true }, sent: '{"enabled":true}' },
    { name: "no arguments", command: "desktop_status", args: undefined, sent: "{}" },
    { name: "a lone surrogate", command: "quit\ud800", args: {}, sent: "{}", as: "quit\ufffd" },
    { name: "a NUL", command: "a\u0000b", args: {}, sent: "{}" },
  ];
  const ids = new Set();
  for (const row of rows) {
    page.context.morvane.invoke(row.command, row.args);
    assert.equal(typeof page.posted.at(-1), "string", row.name);
    const call = page.lastCall();
    assert.deepEqual(Object.keys(call).sort(), ["args", "command", "id"], row.name);
    assert.equal(call.command, row.as ?? row.command, row.name);
    assert.equal(call.args, row.sent, row.name);
    assert.ok(Number.isSafeInteger(call.id) && call.id >= 0, row.name);
    ids.add(call.id);
  }
  assert.equal(ids.size, rows.length);
});

test("what a page adds to Object.prototype does not change what is sent", () => {
  const page = windowWith();
  page.run(BRIDGE);
  page.run("Object.prototype.toJSON = function () { return 'forged'; };");
  page.context.morvane.invoke("desktop_status");
  assert.equal(page.lastCall().command, "desktop_status");
});

test("replies settle the call they name, once", async () => {
  const page = windowWith();
  page.run(BRIDGE);
  const first = settled(page.context.morvane.invoke("desktop_status"));
  const firstId = page.lastCall().id;
  const second = settled(page.context.morvane.invoke("quit_app"));
  const secondId = page.lastCall().id;

  page.reply({ id: secondId + 1000, ok: true, result: "another call's" });
  page.reply("not an object");
  page.reply({ id: secondId, ok: false, error: "Command not allowed" });
  page.reply({ id: firstId, ok: true, result: { version: "0.1.1" } });
  page.reply({ id: firstId, ok: true, result: "a second reply" });
  assert.deepEqual(await first, { value: { version: "0.1.1" } });
  assert.deepEqual(await second, { error: "Command not allowed" });
});

test("a call that cannot be posted is refused with the bridge's message", async () => {
  const page = windowWith({ failPost: true });
  page.run(BRIDGE);
  assert.deepEqual(await settled(page.context.morvane.invoke("desktop_status")), {
    error: "Command bridge unavailable",
  });
});

test("arguments JSON cannot carry are refused before anything is posted", async () => {
  const page = windowWith();
  page.run(BRIDGE);
  const cyclic = {};
  cyclic.self = cyclic;
  const outcome = await settled(page.run("morvane.invoke")("set_startup", cyclic));
  assert.equal(typeof outcome.error, "string");
  assert.equal(page.posted.length, 0);
});

test("a window's own script runs in the top-level document only", () => {
  const wrapped = script("window.ran = (window.ran || 0) + 1;");
  for (const { frame, runs } of [{ frame: false, runs: 1 }, { frame: true, runs: undefined }]) {
    const page = windowWith({ frame });
    page.run(wrapped);
    assert.equal(page.context.ran, runs);
  }
});
