"use strict";

// Loads the real packaged page into jsdom with a scripted command bridge,
// a manual clock and a scripted confirm(), so behaviour can be driven
// step by step without real time passing.

const fs = require("node:fs");
const path = require("node:path");
const { JSDOM } = require("jsdom");

const UI_DIR = path.resolve(__dirname, "..", "..", "ui");
const PAGE_HTML = fs.readFileSync(path.join(UI_DIR, "index.html"), "utf8");
const APP_JS = fs.readFileSync(path.join(UI_DIR, "app.js"), "utf8");
const STYLES_CSS = fs.readFileSync(path.join(UI_DIR, "styles.css"), "utf8");

const GENERIC_ERROR = "This action could not finish. Check your connection and try again.";

const STATUS = Object.freeze({
  version: "0.1.1",
  startup: false,
  notifications: true,
  update_status: "Automatic updates enabled for the office pilot channel.",
  update_ready: false,
});

function status(overrides = {}) {
  return { ...STATUS, ...overrides };
}

// Lets every already-settled promise chain run to its end. setImmediate
// fires only once the microtask queue, which the page's realm shares with
// Node's, is empty.
async function settle() {
  for (let round = 0; round < 3; round += 1) {
    await new Promise((resolve) => setImmediate(resolve));
  }
}

function createClock() {
  let now = 0;
  let nextId = 1;
  const timers = new Map();

  function add(fn, delay, repeat) {
    const id = nextId++;
    const ms = Math.max(0, Number(delay) || 0);
    timers.set(id, { fn, due: now + ms, every: repeat ? Math.max(1, ms) : null });
    return id;
  }

  return {
    pendingIntervals() {
      return [...timers.values()].filter((t) => t.every !== null).map((t) => t.every);
    },
    setInterval: (fn, delay) => add(fn, delay, true),
    setTimeout: (fn, delay) => add(fn, delay, false),
    clear: (id) => timers.delete(id),
    async tick(ms) {
      const end = now + ms;
      for (;;) {
        let dueId = null;
        let next = null;
        for (const [id, timer] of timers) {
          if (timer.due <= end && (next === null || timer.due < next.due)) {
            dueId = id;
            next = timer;
          }
        }
        if (next === null) {
          break;
        }
        now = next.due;
        if (next.every === null) {
          timers.delete(dueId);
        } else {
          next.due += next.every;
        }
        next.fn();
        await settle();
      }
      now = end;
      await settle();
    },
  };
}

// The page gets only invoke(); replies are scripted per command. A reply is
// a function of the arguments that returns a value (resolved) or a promise.
function createBridge() {
  const calls = [];
  const replies = new Map();
  return {
    calls,
    commands: () => calls.map((call) => call.command),
    reply(command, fn) {
      replies.set(command, fn);
    },
    succeed(command, value) {
      replies.set(command, () => value);
    },
    fail(command, message = "scripted failure") {
      replies.set(command, () => Promise.reject(message));
    },
    // Keeps the next calls of a command unanswered until the test settles them.
    hold(command) {
      const held = [];
      replies.set(
        command,
        () =>
          new Promise((resolve, reject) => {
            held.push({ resolve, reject });
          }),
      );
      return held;
    },
    invoke(command, args) {
      // Arguments are copied out of the page's realm so that they compare
      // structurally with plain objects in the tests.
      calls.push({ command, args: args === undefined ? undefined : JSON.parse(JSON.stringify(args)) });
      const fn = replies.get(command);
      if (!fn) {
        return Promise.reject(`no reply scripted for ${command}`);
      }
      try {
        return Promise.resolve(fn(args));
      } catch (error) {
        return Promise.reject(error);
      }
    },
  };
}

// The page as a build packages it: the Linux build marks its root element with the platform
// (cmake/EmbedAssets.cmake, PLATFORM), the Windows build leaves it as written.
const ROOT_TAG = '<html lang="en">';
function packagedHtml(platform) {
  if (platform === undefined) {
    return PAGE_HTML;
  }
  if (!PAGE_HTML.includes(ROOT_TAG)) {
    throw new Error(`index.html has no ${ROOT_TAG} to mark with the platform`);
  }
  return PAGE_HTML.replace(ROOT_TAG, `<html lang="en" data-platform="${platform}">`);
}

function parseStatic() {
  return new JSDOM(PAGE_HTML).window.document;
}

// Opens the page as the web view would: the document is parsed, then app.js
// runs (it is deferred) with the bridge already present.
// Without a bridge of its own, a test gets one whose desktop_status answers
// with initialStatus.
// `platform` marks the page as the build for that platform does.
async function openPage({ bridge, withBridge = true, initialStatus = status(), platform } = {}) {
  if (!bridge) {
    bridge = createBridge();
    bridge.succeed("desktop_status", initialStatus);
  }
  const dom = new JSDOM(packagedHtml(platform), { runScripts: "outside-only" });
  const { window } = dom;
  const clock = createClock();
  window.setInterval = clock.setInterval;
  window.setTimeout = clock.setTimeout;
  window.clearInterval = clock.clear;
  window.clearTimeout = clock.clear;

  const confirms = [];
  let confirmAnswer = false;
  window.confirm = (text) => {
    confirms.push(text);
    return confirmAnswer;
  };

  if (withBridge) {
    window.morvane = { invoke: (command, args) => bridge.invoke(command, args) };
  }

  window.eval(APP_JS);
  await settle();

  const document = window.document;
  const byId = (id) => document.getElementById(id);
  return {
    window,
    document,
    bridge,
    clock,
    confirms,
    byId,
    text: (id) => byId(id).textContent,
    answerConfirm(answer) {
      confirmAnswer = answer;
    },
    // What the user can see of the page's state, for "nothing else changed".
    snapshot() {
      return {
        version: byId("version").textContent,
        startup: byId("startup").checked,
        notifications: byId("notifications").checked,
        updates: byId("updates").textContent,
        installHidden: byId("install").hidden,
        connection: byId("connection").textContent,
        checkDisabled: byId("check").disabled,
      };
    },
    async click(id) {
      byId(id).click();
      await settle();
    },
  };
}

module.exports = {
  GENERIC_ERROR,
  STYLES_CSS,
  createBridge,
  openPage,
  parseStatic,
  settle,
  status,
};
