/*
 * Holds the scripts for a page's side of a message bridge and converts the JSON that crosses it. A
 * call runs from invoke through window.postMessage to the bridge script and its native handler,
 * where parse_page_call can read the text; the answer returns by postMessage under the same call
 * number. Channel messages go the other way: channel_id_of finds the id in a call's arguments,
 * delivery_batch writes the messages and the delivery script hands them to the channels. The two
 * scripts depend on the same field names, so these must change together.
 */
#include "app/framework/page_interface.h"
#include "core/base/ascii.h"
#include "core/base/quick_json.h"
#include "core/base/strict_json.h"
#include "core/base/unicode.h"

#include <fmt/format.h>

namespace tvfw {

namespace {

// Does nothing when the window already has __tvIpc. invoke keeps each promise in `pending` under
// its call number; the reply takes it out, so a second reply to the same call is ignored. The
// reply event is stopped there, and listeners after it do not see it. Channel ids are a random
// 20-bit number times 2^32 plus a counter, which keeps them below 2^52 and thus exact as
// JavaScript numbers. A channel stays in `channels` until close is called.
constexpr std::string_view interface_script = R"js((() => {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__tvIpc')) return;
  const origin = window.location.origin;
  const pending = new Map();
  let nextCall = 1;
  // Random high bits keep a late delivery meant for the previous document of this view away
  // from the channels of this one.
  const base = (crypto.getRandomValues(new Uint32Array(1))[0] & 0xfffff) * 0x100000000;
  let nextChannel = 1;
  const channels = new Map();

  class Channel {
    #handler = null;
    #waiting = [];
    constructor(onmessage) {
      Object.defineProperty(this, 'id', { value: base + nextChannel++, enumerable: true });
      channels.set(this.id, this);
      if (onmessage !== undefined) this.onmessage = onmessage;
    }
    get onmessage() { return this.#handler; }
    // Messages that arrive before a handler is set wait for it.
    set onmessage(handler) {
      this.#handler = typeof handler === 'function' ? handler : null;
      if (!this.#handler) return;
      const waiting = this.#waiting;
      this.#waiting = [];
      for (const message of waiting) this.#receive(message);
    }
    #receive(message) {
      try {
        this.#handler(message);
      } catch (error) {
        setTimeout(() => { throw error; });
      }
    }
    __take(message) {
      if (this.#handler) this.#receive(message);
      else this.#waiting.push(message);
    }
    close() { channels.delete(this.id); }
    toJSON() { return { __channel: this.id }; }
  }

  window.addEventListener('message', (event) => {
    if (event.source !== window || event.origin !== origin) return;
    const data = event.data;
    if (!data || typeof data !== 'object' || typeof data.__tvIpcReply !== 'number') return;
    const call = pending.get(data.__tvIpcReply);
    if (!call) return;
    pending.delete(data.__tvIpcReply);
    event.stopImmediatePropagation();
    if (!data.ok) {
      call.reject(new Error(String(data.error)));
      return;
    }
    let value;
    try {
      value = JSON.parse(data.value);
    } catch (error) {
      call.reject(error);
      return;
    }
    call.resolve(value);
  }, true);

  function invoke(command, args) {
    if (typeof command !== 'string') return Promise.reject(new TypeError('The command must be a string.'));
    let text;
    try {
      text = JSON.stringify(args === undefined ? {} : args);
    } catch (error) {
      return Promise.reject(error);
    }
    return new Promise((resolve, reject) => {
      const id = nextCall++;
      pending.set(id, { resolve, reject });
      window.postMessage({ __tvIpcCall: id, command, args: text }, origin);
    });
  }

  function deliver(batch) {
    for (const [id, message] of JSON.parse(batch)) {
      const channel = channels.get(id);
      if (channel) channel.__take(message);
    }
  }

  Object.defineProperty(window, '__tvIpc', {
    value: Object.freeze({ invoke, Channel, __deliver: deliver }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
)js";

// Does nothing where the native handler is absent. The arguments are already JSON text and are
// pasted in, not encoded again: invoke("open", {a: 1}) sends {"command":"open","args":{"a":1}}. In
// wellFormed a lone surrogate escape has 6 characters, a pair 12 and other escapes 2, so the
// length alone tells which to replace. A successful answer must be JSON text, because the
// interface script parses it.
constexpr std::string_view bridge_script = R"js((() => {
  'use strict';
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tvipc;
  if (!handler) return;
  const origin = window.location.origin;
  // A document may hold half a surrogate pair (half an emoji). JSON.stringify writes such a
  // lone surrogate as an escape (a backslash, "ud83d") that names no character, so the host's
  // reader, which wants Unicode text, refuses the message. Every such escape becomes U+FFFD.
  // Escapes are taken from the left, so an escaped backslash followed by "u" stays the pair it
  // is, and a whole pair written as two escapes stays too.
  const wellFormed = (text) => text.replace(
    /\\ud[89ab][0-9a-f]{2}\\ud[c-f][0-9a-f]{2}|\\ud[89a-f][0-9a-f]{2}|\\[^]/gi,
    (escape) => escape.length === 6 ? '\\ufffd' : escape);
  window.addEventListener('message', (event) => {
    if (event.source !== window || event.origin !== origin) return;
    const data = event.data;
    if (!data || typeof data !== 'object' || typeof data.__tvIpcCall !== 'number') return;
    const id = data.__tvIpcCall;
    const reply = (answer) => window.postMessage(Object.assign({ __tvIpcReply: id }, answer), origin);
    const text = wellFormed(
      '{"command":' + JSON.stringify(String(data.command)) + ',"args":' + String(data.args) + '}');
    handler.postMessage(text).then(
      (value) => reply({ ok: true, value: String(value) }),
      (error) => reply({ ok: false, error: String(error && error.message !== undefined ? error.message : error) }));
  });
})();
)js";

// `batch` is a free name here: whoever runs this must bind it to the text from delivery_batch, as
// a string and not as a parsed array. Ids without an open channel are skipped.
constexpr std::string_view delivery_function = "window.__tvIpc.__deliver(batch);";


}  // namespace

// This view and the two below refer to constants that last as long as the program.
std::string_view page_interface_script() {
  return interface_script;
}

std::string_view page_bridge_script() {
  return bridge_script;
}

std::string_view page_delivery_function() {
  return delivery_function;
}

// Turns each kind of bad input into an error text of its own. Members other than "command" and
// "args" are ignored.
Result<PageCall> parse_page_call(std::string_view text) {
  if (!tv::is_valid_utf8(text)) return std::unexpected("The page message is not valid UTF-8 text.");
  Json message;
  try {
    message = tv::parse_json(text);
  } catch (const Json::exception& error) {
    return std::unexpected(fmt::format("The page message is not valid JSON: {}", tv::json_error_description(error)));
  }
  // Valid JSON such as [1] or "x" still ends here, before the member lookups.
  if (!message.is_object()) return std::unexpected("The page message is not a JSON object.");
  const auto command = message.find("command");
  if (command == message.end() || !command->is_string()) {
    return std::unexpected("The page message has no command.");
  }
  PageCall call{command->get<std::string>(), Json::object()};
  // Without "args" the call keeps the empty object; an explicit null stays null. The value is
  // moved out because `message` is not used afterwards.
  if (const auto args = message.find("args"); args != message.end()) call.args = std::move(*args);
  return call;
}

// The marker must be the only member, so an ordinary object that has "__channel" among others is
// not taken for a channel. {"__channel":4294967297} gives that number; -1, 1.5 and "7" give
// nullopt.
std::optional<std::uint64_t> channel_id_of(const Json& value) {
  if (!value.is_object() || value.size() != 1) return std::nullopt;
  const auto id = value.find("__channel");
  if (id == value.end() || !id->is_number_unsigned()) return std::nullopt;
  return id->get<std::uint64_t>();
}

// Each message must already be JSON text, as it goes in unchanged: 7 with 1 and 9 with "a" become
// [[7,1],[9,"a"]]. The page parses the batch as a whole, so one malformed text would lose all of
// them. Order is kept, and no messages give [].
std::string delivery_batch(const std::vector<std::pair<std::uint64_t, std::string>>& messages) {
  std::string batch = "[";
  bool first = true;
  for (const auto& [id, text] : messages) {
    if (!first) batch.push_back(',');
    first = false;
    batch.append(fmt::format("[{},", id));
    batch.append(text);
    batch.push_back(']');
  }
  batch.push_back(']');
  return batch;
}

std::string json_text(const Json& value) {
  // Writes one line and leaves non-ASCII characters unescaped. Invalid UTF-8 becomes U+FFFD, where
  // the default handler would throw.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool uri_on_origin(std::string_view uri, std::string_view scheme, std::string_view host) {
  const auto colon = uri.find(':');
  if (colon == std::string_view::npos || !tv::eq_ignore_ascii_case(uri.substr(0, colon), scheme)) return false;
  std::string_view rest = uri.substr(colon + 1);
  if (!rest.starts_with("//")) return false;
  rest.remove_prefix(2);
  const auto end = rest.find_first_of("/?#");
  return tv::eq_ignore_ascii_case(rest.substr(0, end), host);
}

}  // namespace tvfw
