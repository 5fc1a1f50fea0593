#pragma once
// The page's side of the conversation: commands the page invokes, and channels on which the
// host sends the page messages.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/framework/result.h"

namespace tvfw {

struct ChannelCore;
struct InvokeCore;
class AppHandle;

// A host-to-page channel that the page created (`new __tvIpc.Channel(onmessage)`) and passed
// as a command argument. Copies share the channel. Messages from one thread arrive in the order
// they were sent.
class Channel {
 public:
  explicit Channel(std::shared_ptr<ChannelCore> core) : core_(std::move(core)) {}
  [[nodiscard]] std::uint64_t id() const;
  // Queues the message for the page, from any thread; false once the page that made the
  // channel is gone (a reload, a navigation or a crashed web process).
  bool send(const Json& message) const;
  // `send` of a message already written as JSON text, which must be one valid JSON value: it
  // reaches the page as it stands.
  bool send_text(std::string json_text) const;
  [[nodiscard]] bool alive() const;
  // The page that made the channel is ready to handle keys: from now on its window hands each
  // key press to the page first, and the menu bar's keys act only on a key the page leaves
  // unhandled. Until then, and again once that page is gone, they act at once. False when the
  // page is already gone.
  bool take_keys_first() const;

 private:
  std::shared_ptr<ChannelCore> core_;
};

// One command the page invoked (`__tvIpc.invoke(command, args)`); its promise settles with the
// first `resolve` or `reject`, from any thread. Dropping every copy without an answer rejects it.
class Invoke {
 public:
  explicit Invoke(std::shared_ptr<InvokeCore> core) : core_(std::move(core)) {}
  [[nodiscard]] const std::string& command() const;
  [[nodiscard]] const std::string& window_label() const;
  [[nodiscard]] const Json& args() const;
  void resolve(const Json& value) const;
  void reject(std::string_view message) const;
  // The channel passed as the argument `name`, when that argument is one.
  [[nodiscard]] std::optional<Channel> channel_arg(std::string_view name) const;
  [[nodiscard]] AppHandle app() const;

 private:
  std::shared_ptr<InvokeCore> core_;
};

}  // namespace tvfw
