#pragma once
// The messages between the host and the editor page. Every message of either direction is a JSON
// object with a text `type` and its fields beside it. The host writes its messages with their
// keys in the order of its table below, as compact JSON text, through `send_to_page`
// (editor_link.h); it reads the page's messages with `read_page_message`, which applies the
// host's check of each type and drops what fails it. Neither side answers a dropped message.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/base/strict_json.h"
#include "core/settings/colors.h"

namespace tv::app {

// ---- Host to page ----------------------------------------------------------------------------

struct HostMessageType {
  std::string_view type;
  // The fields after `type`, in the order the host writes them; optional ones may be absent.
  std::span<const std::string_view> fields;
  // More fields follow the listed ones: the whole settings object of `settingsChanged`, the
  // fields of a dialog's kind.
  bool open = false;
  // `captionHover` is accepted by the page but never sent by this host.
  bool sent_by_host = true;
};

inline constexpr std::size_t host_message_type_count = 27;
extern const std::array<HostMessageType, host_message_type_count> host_message_types;

[[nodiscard]] const HostMessageType* find_host_message_type(std::string_view type);

// Whether the message is an object whose first key is a known `type` and whose other keys come
// in the order of that type's row, with nothing outside the row unless the row is open. For the
// tests of the builders of host messages.
[[nodiscard]] bool follows_host_message_table(const Json& message);

// ---- Page to host ----------------------------------------------------------------------------

// The page has connected and takes host messages.
struct ReadyMessage {
  friend bool operator==(const ReadyMessage&, const ReadyMessage&) = default;
};

// The themes and colours of the page's stylesheet; none when the message does not read as a
// palette (the handler logs that).
struct PaletteMessage {
  std::optional<Palette> palette;
  friend bool operator==(const PaletteMessage&, const PaletteMessage&) = default;
};

// A key chord the page hands back; the empty chord when it sent none.
struct ShortcutMessage {
  std::string key;
  friend bool operator==(const ShortcutMessage&, const ShortcutMessage&) = default;
};

// Ctrl and the wheel: positive zooms in, negative out, 0 (also for a missing step) resets.
struct ZoomMessage {
  double step = 0;
  friend bool operator==(const ZoomMessage&, const ZoomMessage&) = default;
};

// The page's answer to a request: its result, or its error as a text.
using PageAnswer = std::expected<Json, std::string>;

struct ResponseMessage {
  std::string req_id;  // a text as sent; any other value as its compact JSON text
  PageAnswer answer;
  friend bool operator==(const ResponseMessage&, const ResponseMessage&) = default;
};

// The page saved a document's text. `seq` and `version` only when they are non-negative whole
// numbers.
struct ChangedMessage {
  std::string doc_id;
  std::string text;
  std::optional<std::uint64_t> seq;
  std::optional<std::uint64_t> version;
  friend bool operator==(const ChangedMessage&, const ChangedMessage&) = default;
};

struct DirtyMessage {
  std::string doc_id;
  bool dirty = false;  // true only for the JSON value true
  friend bool operator==(const DirtyMessage&, const DirtyMessage&) = default;
};

struct OpenLinkMessage {
  std::optional<std::string> doc_id;
  std::string kind;    // "url", "file" or "wiki" as the page sends it; empty when missing
  std::string target;  // trimmed, never empty
  friend bool operator==(const OpenLinkMessage&, const OpenLinkMessage&) = default;
};

struct ViewStateMessage {
  std::string doc_id;
  Json state;  // an object
  friend bool operator==(const ViewStateMessage&, const ViewStateMessage&) = default;
};

struct SpellChunk {
  Json id;  // as sent; null when missing
  std::string text;
  friend bool operator==(const SpellChunk&, const SpellChunk&) = default;
};

struct SpellMessage {
  Json req_id;  // as sent; null when missing
  std::vector<SpellChunk> chunks;
  friend bool operator==(const SpellMessage&, const SpellMessage&) = default;
};

struct SpellSuggestMessage {
  Json req_id;  // as sent; null when missing
  std::string word;
  friend bool operator==(const SpellSuggestMessage&, const SpellSuggestMessage&) = default;
};

struct SpellAddMessage {
  std::string word;  // trimmed, never empty
  friend bool operator==(const SpellAddMessage&, const SpellAddMessage&) = default;
};

struct SpellIgnoreMessage {
  std::string word;  // as sent, not trimmed
  friend bool operator==(const SpellIgnoreMessage&, const SpellIgnoreMessage&) = default;
};

struct CaptionRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  friend bool operator==(const CaptionRect&, const CaptionRect&) = default;
};

// Where the page drew its maximize button; nothing follows on this host.
struct CaptionRectMessage {
  std::optional<CaptionRect> rect;
  friend bool operator==(const CaptionRectMessage&, const CaptionRectMessage&) = default;
};

struct ContentWidthMessage {
  std::optional<double> width;  // none: full width
  friend bool operator==(const ContentWidthMessage&, const ContentWidthMessage&) = default;
};

struct DialogResultMessage {
  std::string dialog_id;
  std::string choice;
  friend bool operator==(const DialogResultMessage&, const DialogResultMessage&) = default;
};

struct ShellCallMessage {
  Json call_id;  // echoed in the reply; null when missing
  std::string method;
  Json params;  // always an object
  friend bool operator==(const ShellCallMessage&, const ShellCallMessage&) = default;
};

// One alternative per type, in the order of `page_message_types`.
using PageMessage =
    std::variant<ReadyMessage, PaletteMessage, ShortcutMessage, ZoomMessage, ResponseMessage, ChangedMessage,
                 DirtyMessage, OpenLinkMessage, ViewStateMessage, SpellMessage, SpellSuggestMessage, SpellAddMessage,
                 SpellIgnoreMessage, CaptionRectMessage, ContentWidthMessage, DialogResultMessage, ShellCallMessage>;

inline constexpr std::size_t page_message_type_count = 17;
extern const std::array<std::string_view, page_message_type_count> page_message_types;
static_assert(std::variant_size_v<PageMessage> == page_message_type_count);

// The message as the host acts on it; none when it is not an object, its `type` is not a known
// text, or it fails its type's check.
[[nodiscard]] std::optional<PageMessage> read_page_message(const Json& message);

// The `type` of the message that was read into this alternative.
[[nodiscard]] std::string_view page_message_type(const PageMessage& message);

}  // namespace tv::app
