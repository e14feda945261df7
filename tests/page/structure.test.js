"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { parseStatic } = require("./harness");

const doc = parseStatic();

const ELLIPSIS = "\u2026";
const MIDDLE_DOT = "\u00b7";

test("document language, encoding, viewport and title", () => {
  assert.equal(doc.documentElement.getAttribute("lang"), "en");
  const charset = doc.querySelector("meta[charset]");
  assert.ok(charset, "a charset declaration");
  assert.equal(charset.getAttribute("charset").toLowerCase(), "utf-8");
  assert.equal(doc.querySelector('meta[name="viewport"]').getAttribute("content"), "width=device-width, initial-scale=1");
  assert.equal(doc.title, "Morvane Desktop");
});

test("the body holds one main with header, three sections and a footer in that order", () => {
  const mains = doc.body.querySelectorAll("main");
  assert.equal(mains.length, 1);
  assert.equal(mains[0].parentElement, doc.body);
  assert.deepEqual(
    [...doc.body.children].map((el) => el.localName),
    ["main"],
  );
  assert.deepEqual(
    [...mains[0].children].map((el) => el.localName),
    ["header", "section", "section", "section", "footer"],
  );
});

test("header: icon, overline and level-1 heading", () => {
  const header = doc.querySelector("main > header");
  const img = header.querySelector("img");
  assert.equal(img.getAttribute("src"), "icon.png");
  assert.equal(img.getAttribute("alt"), "Morvane");
  assert.equal(img.getAttribute("width"), "56");
  assert.equal(img.getAttribute("height"), "56");
  const eyebrow = header.querySelector("p.eyebrow");
  assert.equal(eyebrow.textContent, "YOUR CALLING WORKSPACE");
  assert.equal(eyebrow.nextElementSibling.localName, "h1");
  assert.equal(eyebrow.nextElementSibling.textContent, "Morvane Desktop");
  assert.equal(img.nextElementSibling, eyebrow.parentElement, "the text block sits beside the icon");
  assert.equal(doc.querySelectorAll("h1").length, 1);
});

const SECTIONS = [
  {
    heading: "One workspace. Ready for your day.",
    paragraphs: [
      "Use your existing Morvane account. Carrier lookup and saved work require an internet connection.",
      "",
    ],
    buttons: [
      ["open", "Open Morvane"],
      ["retry", "Reconnect workspace"],
    ],
  },
  {
    heading: "Desktop preferences",
    paragraphs: [
      "Notifications show no carrier or customer details. Reminders work while Morvane is running and signed in. Closing the workspace minimizes it to the tray.",
    ],
    buttons: [],
  },
  {
    heading: "Updates ",
    paragraphs: [
      `Checking desktop status${ELLIPSIS}`,
      "Updates download automatically. Save your work and finish calls before restarting or quitting.",
    ],
    buttons: [
      ["check", "Check for updates"],
      ["install", "Restart to update"],
      ["quit", "Quit Morvane"],
    ],
  },
];

for (const [index, expected] of SECTIONS.entries()) {
  test(`section ${index + 1}: "${expected.heading.trim()}" has its heading, paragraphs and buttons`, () => {
    const section = doc.querySelectorAll("main > section")[index];
    const h2 = section.firstElementChild;
    assert.equal(h2.localName, "h2");
    assert.equal(h2.textContent, expected.heading);
    assert.deepEqual(
      [...section.querySelectorAll("p")].map((p) => p.textContent),
      expected.paragraphs,
    );
    assert.deepEqual(
      [...section.querySelectorAll("button")].map((b) => [b.id, b.textContent]),
      expected.buttons,
    );
  });
}

test("the updates heading ends in the empty version span", () => {
  const h2 = doc.querySelectorAll("main > section")[2].querySelector("h2");
  const span = h2.lastElementChild;
  assert.equal(span.localName, "span");
  assert.equal(span.id, "version");
  assert.equal(span.textContent, "");
  assert.equal(h2.firstChild.nodeValue, "Updates ");
});

test("button rows are of class actions and the open button is primary", () => {
  const rows = doc.querySelectorAll(".actions");
  assert.deepEqual(
    [...rows].map((row) => [...row.children].map((el) => el.id)),
    [
      ["open", "retry"],
      ["check", "install", "quit"],
    ],
  );
  assert.ok(doc.getElementById("open").classList.contains("primary"));
  assert.deepEqual(
    [...doc.querySelectorAll(".primary")].map((el) => el.id),
    ["open"],
  );
});

test("only the install button is hidden at load", () => {
  assert.deepEqual(
    [...doc.querySelectorAll("[hidden]")].map((el) => el.id),
    ["install"],
  );
});

const CHECKBOXES = [
  { id: "startup", label: " Launch at Windows startup" },
  { id: "notifications", label: " Show callback notifications" },
];

for (const { id, label } of CHECKBOXES) {
  test(`checkbox ${id} sits inside its label "${label}", leading space included`, () => {
    const box = doc.getElementById(id);
    assert.equal(box.localName, "input");
    assert.equal(box.getAttribute("type"), "checkbox");
    assert.equal(box.hasAttribute("checked"), false);
    const labelEl = box.parentElement;
    assert.equal(labelEl.localName, "label");
    assert.equal(labelEl.firstChild, box, "the box comes before the words");
    assert.equal(labelEl.textContent, label);
  });
}

const LIVE_REGIONS = [
  { id: "connection", tag: "p", role: "status", text: "" },
  { id: "updates", tag: "p", role: "status", text: `Checking desktop status${ELLIPSIS}` },
  { id: "error", tag: "p", role: "alert", text: "" },
];

for (const { id, tag, role, text } of LIVE_REGIONS) {
  test(`#${id} is a ${tag} with role ${role} and initial text ${JSON.stringify(text)}`, () => {
    const el = doc.getElementById(id);
    assert.equal(el.localName, tag);
    assert.equal(el.getAttribute("role"), role);
    assert.equal(el.textContent, text);
  });
}

test("footer texts, with the middle dot separator, then the error paragraph", () => {
  const footer = doc.querySelector("main > footer");
  assert.deepEqual(
    [...footer.children].map((el) => [el.localName, el.id, el.textContent]),
    [
      ["p", "", `Ctrl + Shift + D: show Morvane ${MIDDLE_DOT} Ctrl + K: carrier lookup`],
      ["p", "", `Office pilot ${MIDDLE_DOT} Windows installer is not publisher-signed.`],
      ["p", "error", ""],
    ],
  );
});

test("every id is used once", () => {
  const ids = [...doc.querySelectorAll("[id]")].map((el) => el.id);
  assert.deepEqual(
    [...ids].sort(),
    ["check", "connection", "error", "install", "notifications", "open", "quit", "retry", "startup", "updates", "version"],
  );
});

test("one deferred external script, one external stylesheet, nothing inline", () => {
  const scripts = doc.querySelectorAll("script");
  assert.equal(scripts.length, 1);
  assert.equal(scripts[0].getAttribute("src"), "app.js");
  assert.ok(scripts[0].hasAttribute("defer"));
  assert.equal(scripts[0].textContent, "");
  assert.deepEqual(
    [...doc.querySelectorAll('link[rel="stylesheet"]')].map((link) => link.getAttribute("href")),
    ["styles.css"],
  );
  assert.equal(doc.querySelectorAll("style").length, 0);
  const inline = [...doc.querySelectorAll("*")].flatMap((el) =>
    [...el.attributes]
      .filter((attr) => attr.name === "style" || attr.name.startsWith("on") || /^\s*javascript:/i.test(attr.value))
      .map((attr) => `${el.localName}[${attr.name}]`),
  );
  assert.deepEqual(inline, []);
});
