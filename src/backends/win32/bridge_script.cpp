#include "backends/win32/bridge_script.hpp"

#include "controls/messages.hpp"

namespace morvane::backends::win32 {
namespace {

// Page script sees only `invoke`; everything the closure uses is taken before any page script
// runs, so a page cannot swap it out. The message is built without a prototype and posted as
// text, so nothing a page adds to Object.prototype (a toJSON) changes what is sent. Name and
// arguments are made well-formed first: a lone surrogate reaches the program as U+FFFD, as on
// Linux. Call numbers start at a random point in each document, so a reply meant for a document
// that has just been replaced never settles a call of the new one.
constexpr std::string_view kBridgeBody = R"JS(
  'use strict';
  const webview = window.chrome && window.chrome.webview;
  if (!webview) return;
  const post = webview.postMessage.bind(webview);
  const listen = webview.addEventListener.bind(webview);
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();
  const wellFormed = (value) => decoder.decode(encoder.encode(value));
  const stringify = JSON.stringify;
  const text = String;
  const create = Object.create;
  const PromiseType = Promise;
  const pending = create(null);
  let next = crypto.getRandomValues(new Uint32Array(1))[0] * 2097152;
  listen('message', (event) => {
    const data = event.data;
    if (data === null || typeof data !== 'object') return;
    const id = data.id;
    if (typeof id !== 'number') return;
    const call = pending[id];
    if (call === undefined) return;
    delete pending[id];
    if (data.ok === true) call.resolve(data.result);
    else call.reject(text(data.error));
  });
  const invoke = (command, args) => new PromiseType((resolve, reject) => {
    const message = create(null);
    try {
      const json = stringify(args === undefined ? {} : args);
      message.command = wellFormed(text(command));
      message.args = wellFormed(json === undefined ? 'null' : json);
    } catch (error) {
      reject(text(error));
      return;
    }
    const id = next;
    next += 1;
    message.id = id;
    const call = create(null);
    call.resolve = resolve;
    call.reject = reject;
    pending[id] = call;
    try {
      post(stringify(message));
    } catch (error) {
      delete pending[id];
      reject(unavailable);
    }
  });
  Object.defineProperty(window, 'morvane', {
    value: Object.freeze({ invoke }), enumerable: false, configurable: false, writable: false,
  });
)JS";

}  // namespace

std::string bridge_script() {
  std::string body(kBridgeBody);
  body += "\n  const unavailable = '";
  body += controls::kBridgeUnavailable;
  body += "';";
  return top_level_only(body);
}

std::string top_level_only(std::string_view script) {
  // window.top cannot be redefined by a page; a frame's document sees its own window here.
  std::string wrapped = "(function () {\nif (window !== window.top) return;\n";
  wrapped += script;
  wrapped += "\n})();";
  return wrapped;
}

}  // namespace morvane::backends::win32
