"use strict";

// The words that name the platform: the Windows build shows the page as written, the Linux build
// marks its packaged page and the page words launch at sign-in and its package accordingly.

const test = require("node:test");
const assert = require("node:assert/strict");
const { openPage, status } = require("./harness");

const MIDDLE_DOT = "\u00b7";

const PLATFORMS = [
  {
    name: "the Windows build (no mark)",
    platform: undefined,
    startup: " Launch at Windows startup",
    installer: `Office pilot ${MIDDLE_DOT} Windows installer is not publisher-signed.`,
  },
  {
    name: "the Linux build",
    platform: "linux",
    startup: " Launch at sign-in",
    installer: `Office pilot ${MIDDLE_DOT} Debian package is not publisher-signed.`,
  },
  {
    name: "a platform the page has no words for",
    platform: "plan9",
    startup: " Launch at Windows startup",
    installer: `Office pilot ${MIDDLE_DOT} Windows installer is not publisher-signed.`,
  },
];

for (const { name, platform, startup, installer } of PLATFORMS) {
  test(`${name}: the startup label and the installer note`, async () => {
    const page = await openPage({ platform, initialStatus: status({ startup: true }) });
    const box = page.byId("startup");
    const label = box.parentElement;
    assert.equal(label.localName, "label");
    assert.equal(label.firstChild, box, "the box still comes before the words");
    assert.equal(label.textContent, startup);
    assert.equal(box.checked, true, "the refresh still reaches the box");
    const footer = [...page.document.querySelectorAll("main > footer > p")].map((p) => p.textContent);
    assert.deepEqual(footer, [
      `Ctrl + Shift + D: show Morvane ${MIDDLE_DOT} Ctrl + K: carrier lookup`,
      installer,
      "",
    ]);
  });
}

test("the Linux build's startup box still switches launch at sign-in", async () => {
  const page = await openPage({ platform: "linux" });
  page.bridge.succeed("set_startup", null);
  await page.click("startup");
  assert.deepEqual(
    page.bridge.calls.filter((call) => call.command === "set_startup"),
    [{ command: "set_startup", args: { enabled: true } }],
  );
});

test("a very long version is shown whole, in the version span", async () => {
  const version = `0.1.1-${"nightly".repeat(60)}+${"f".repeat(200)}`;
  const page = await openPage({ platform: "linux", initialStatus: status({ version }) });
  assert.equal(page.text("version"), `v${version}`);
});
