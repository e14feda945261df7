"use strict";

// Reads ui/styles.css through jsdom's CSS object model and checks the
// declared look per colour scheme and user preference. Custom properties are
// resolved against :root in the same conditions, the way a browser would.

const test = require("node:test");
const assert = require("node:assert/strict");
const { JSDOM } = require("jsdom");
const { STYLES_CSS } = require("./harness");

const { window } = new JSDOM("<!DOCTYPE html><style></style>");
const sheet = window.document.querySelector("style");
sheet.textContent = STYLES_CSS;
const rules = [...window.document.styleSheets[0].cssRules];
assert.ok(rules.length > 0, "styles.css parsed");

const CONDITIONS = {
  light: [],
  dark: ["(prefers-color-scheme: dark)"],
  "reduced motion": ["(prefers-reduced-motion: reduce)"],
  "forced colours": ["(forced-colors: active)"],
};

const squash = (text) => text.replace(/\s+/g, " ").trim();

// Style rules in source order, each with the media condition it sits under
// (null at top level).
function flatRules() {
  const out = [];
  for (const rule of rules) {
    if (rule.selectorText !== undefined) {
      out.push({ media: null, rule });
    } else if (rule.media) {
      for (const inner of rule.cssRules) {
        out.push({ media: squash(rule.media.mediaText), rule: inner });
      }
    }
  }
  return out;
}

const FLAT = flatRules();

function selectorsOf(rule) {
  return rule.selectorText.split(",").map(squash);
}

function declared(selector, property, condition) {
  const active = CONDITIONS[condition];
  let value = null;
  let important = false;
  for (const { media, rule } of FLAT) {
    if (media !== null && !active.includes(media)) continue;
    if (!selectorsOf(rule).includes(selector)) continue;
    const v = rule.style.getPropertyValue(property);
    if (!v) continue;
    const isImportant = rule.style.getPropertyPriority(property) === "important";
    if (important && !isImportant) continue;
    value = v;
    important = isImportant;
  }
  return value === null ? null : resolve(value, condition);
}

function resolve(value, condition, depth = 0) {
  assert.ok(depth < 10, `var() loop in ${value}`);
  return value.replace(/var\(\s*(--[\w-]+)\s*\)/g, (_, name) => {
    const found = declared(":root", name, condition);
    assert.ok(found !== null, `${name} is defined for ${condition}`);
    return resolve(found, condition, depth + 1);
  });
}

// Both sides go through the same parser, so "#fff" and "rgb(255, 255, 255)"
// or differing whitespace compare equal.
function normalise(property, value) {
  if (value === null) return null;
  const scratch = window.document.createElement("div").style;
  scratch.setProperty(property, squash(value));
  return scratch.getPropertyValue(property) || squash(value);
}

const SCHEME_CASES = [
  { selector: "body", property: "background", light: "#eef1ef", dark: "#17212a" },
  { selector: "body", property: "color", light: "#19283d", dark: "#edf1f4" },
  { selector: "p", property: "color", light: "#526173", dark: "#b7c4cf" },
  { selector: ".eyebrow", property: "color", light: "#516176", dark: "#516176" },
  { selector: "section", property: "border", light: "1px solid #ffffff9c", dark: "1px solid #ffffff0d" },
  {
    selector: "section",
    property: "box-shadow",
    light: "8px 8px 20px #cfd5d1, -8px -8px 20px #fff",
    dark: "8px 8px 20px #10171e, -8px -8px 20px #1e2b36",
  },
  { selector: "button", property: "background", light: "#f1f4f2", dark: "#1e2b36" },
  { selector: "button", property: "border", light: "1px solid #d2d9d4", dark: "1px solid #344351" },
  {
    selector: "button",
    property: "box-shadow",
    light: "3px 3px 8px #d5dad7, -3px -3px 8px #fff",
    dark: "3px 3px 8px #10171e, -3px -3px 8px #243442",
  },
  { selector: "button.primary", property: "background", light: "#193355", dark: "#193355" },
  { selector: "button.primary", property: "color", light: "#fff", dark: "#fff" },
  { selector: "#error", property: "color", light: "#a42e2e", dark: "#ffb5b5" },
  { selector: 'input[type="checkbox"]', property: "accent-color", light: "#1b3556", dark: "#1b3556" },
];

for (const { selector, property, light, dark } of SCHEME_CASES) {
  for (const [scheme, expected] of [
    ["light", light],
    ["dark", dark],
  ]) {
    test(`${scheme}: ${selector} { ${property}: ${expected} }`, () => {
      assert.equal(normalise(property, declared(selector, property, scheme)), normalise(property, expected));
    });
  }
}

const LAYOUT_CASES = [
  { selector: ":root", property: "color-scheme", expected: "light dark" },
  { selector: "body", property: "margin", expected: "0" },
  { selector: "body", property: "font-family", expected: 'system-ui, -apple-system, "Segoe UI", sans-serif' },
  { selector: "*", property: "box-sizing", expected: "border-box" },
  { selector: "main", property: "max-width", expected: "760px" },
  { selector: "main", property: "padding", expected: "28px" },
  { selector: "header", property: "display", expected: "flex" },
  { selector: "header", property: "gap", expected: "16px" },
  { selector: "header", property: "margin-bottom", expected: "24px" },
  { selector: "header img", property: "border-radius", expected: "14px" },
  { selector: "h1", property: "font-size", expected: "25px" },
  { selector: "h1", property: "letter-spacing", expected: "-0.02em" },
  { selector: "h2", property: "font-size", expected: "18px" },
  { selector: "h2", property: "margin-top", expected: "0" },
  { selector: ".eyebrow", property: "font-size", expected: "11px" },
  { selector: ".eyebrow", property: "letter-spacing", expected: "0.12em" },
  { selector: ".eyebrow", property: "margin", expected: "0" },
  { selector: "section", property: "padding", expected: "22px" },
  { selector: "section", property: "border-radius", expected: "22px" },
  { selector: "section", property: "scroll-margin-top", expected: "20px" },
  { selector: "p", property: "font-size", expected: "13px" },
  { selector: "p", property: "line-height", expected: "1.6" },
  { selector: "footer p", property: "font-size", expected: "12px" },
  { selector: "label", property: "display", expected: "flex" },
  { selector: "label", property: "gap", expected: "12px" },
  { selector: "label", property: "font-size", expected: "14px" },
  { selector: "button", property: "padding", expected: "11px 17px" },
  { selector: "button", property: "border-radius", expected: "11px" },
  { selector: "button", property: "cursor", expected: "pointer" },
  { selector: "button", property: "font-size", expected: "13px" },
  { selector: "button:active:enabled", property: "opacity", expected: "0.82" },
  { selector: "button:disabled", property: "opacity", expected: "0.6" },
  { selector: "button:disabled", property: "cursor", expected: "wait" },
  { selector: "button:focus-visible", property: "outline", expected: "3px solid #3a87c9" },
  { selector: 'input[type="checkbox"]:focus-visible', property: "outline", expected: "3px solid #3a87c9" },
  { selector: "button:focus-visible", property: "outline-offset", expected: "3px" },
  { selector: ".actions", property: "display", expected: "flex" },
  { selector: ".actions", property: "gap", expected: "12px" },
  { selector: ".actions", property: "flex-wrap", expected: "wrap" },
  { selector: "#version", property: "font-size", expected: "12px" },
  { selector: "#version", property: "font-weight", expected: "normal" },
  // A version or status with no break in it wraps inside its card rather than running out of it.
  { selector: "#version", property: "overflow-wrap", expected: "anywhere" },
  { selector: "#updates", property: "overflow-wrap", expected: "anywhere" },
];

for (const { selector, property, expected } of LAYOUT_CASES) {
  test(`${selector} { ${property}: ${expected} }`, () => {
    assert.equal(normalise(property, declared(selector, property, "light")), normalise(property, expected));
  });
}

test("the hidden attribute wins over every display rule", () => {
  const hiddenRules = FLAT.filter(({ rule }) => selectorsOf(rule).includes("[hidden]"));
  assert.equal(hiddenRules.length, 1);
  const { media, rule } = hiddenRules[0];
  assert.equal(media, null);
  assert.equal(rule.style.getPropertyValue("display"), "none");
  assert.equal(rule.style.getPropertyPriority("display"), "important");
  const competing = FLAT.filter(
    ({ rule: other }) => other !== rule && other.style.getPropertyPriority("display") === "important",
  );
  assert.deepEqual(competing.map(({ rule: other }) => other.selectorText), []);
});

const PREFERENCE_CASES = [
  { condition: "reduced motion", selector: "*", property: "transition", expected: "none", important: true },
  { condition: "reduced motion", selector: "*", property: "animation", expected: "none", important: true },
  { condition: "reduced motion", selector: "*", property: "scroll-behavior", expected: "auto", important: true },
  { condition: "forced colours", selector: "section", property: "border", expected: "1px solid CanvasText" },
  { condition: "forced colours", selector: "button", property: "border", expected: "1px solid CanvasText" },
  { condition: "forced colours", selector: "section", property: "box-shadow", expected: "none" },
  { condition: "forced colours", selector: "button", property: "box-shadow", expected: "none" },
  { condition: "forced colours", selector: "button:focus-visible", property: "outline", expected: "2px solid Highlight" },
  { condition: "forced colours", selector: 'input[type="checkbox"]:focus-visible', property: "outline", expected: "2px solid Highlight" },
];

for (const { condition, selector, property, expected, important } of PREFERENCE_CASES) {
  test(`${condition}: ${selector} { ${property}: ${expected} }`, () => {
    const value = declared(selector, property, condition);
    assert.equal(normalise(property, value), normalise(property, expected));
    if (important) {
      const rule = FLAT.find(
        ({ media, rule: r }) => media === CONDITIONS[condition][0] && selectorsOf(r).includes(selector) && r.style.getPropertyValue(property),
      );
      assert.equal(rule.rule.style.getPropertyPriority(property), "important");
    }
  });
}

test("buttons fade background and text colour over 100 ms", () => {
  const transition = squash(declared("button", "transition", "light"));
  const parts = transition.split(",").map((part) => squash(part)).sort();
  assert.deepEqual(parts, ["background-color 100ms ease", "color 100ms ease"]);
});

test("optical font sizing is automatic", () => {
  const values = ["html", "body"].map((selector) => declared(selector, "font-optical-sizing", "light"));
  assert.ok(values.includes("auto"), `declared: ${values.join(", ")}`);
});
