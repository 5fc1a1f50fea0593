/*
 * Turns the page's requests into messages for the spell worker, waits for the reply on a channel
 * made for that one request, and sends the result to the page load that asked. A missing worker or
 * answer becomes an empty result of the usual shape, so the page's code needs no separate case for
 * it. Listing the languages takes the same path to the worker, and ICU then supplies their names.
 * Ignoring a word is sent without waiting.
 */
#include "app/spell/spell_jobs.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "app/start/system_language.h"
#include "core/base/sync.h"

namespace tv::app {

namespace {

// The names of the languages when the system names no language of the user's.
constexpr std::string_view default_display_language = "en";

// Puts the tag in ICU's underscore form: "de-CH" becomes "de_CH".
std::string icu_name(std::string_view tag) {
  std::string name(tag);
  std::ranges::replace(name, '-', '_');
  return name;
}

// Waits for the worker's answer to a request sent with `reply`; none when the worker is gone
// (the request could not be sent, or the worker ended with it unanswered).
template <class Answer, class Request>
std::optional<Answer> ask_worker(Shell& shell, Request request, Receiver<Answer>& answer) {
  // The reply's sender travels inside the request. If the worker drops the request unanswered,
  // that sender goes with it and `recv` ends empty instead of waiting for ever.
  if (!shell.spell_requests.send(std::move(request))) return std::nullopt;
  return answer.recv();
}

std::vector<std::vector<SpellMark>> check_chunks(Shell& shell, const SpellMessage& request) {
  // One empty list for each chunk, so the caller can index this result like a real one.
  const std::vector<std::vector<SpellMark>> none(request.chunks.size());
  // The lock is a temporary that ends with this condition, so it is free again before the wait for
  // the worker.
  if (!lock(shell.state)->settings.spellcheck.enabled) return none;
  std::vector<std::string> texts;
  texts.reserve(request.chunks.size());
  for (const SpellChunk& chunk : request.chunks) texts.push_back(chunk.text);
  auto [reply, answer] = make_channel<std::vector<std::vector<SpellMark>>>();
  auto marks = ask_worker(shell, SpellCheck{std::move(texts), std::move(reply)}, answer);
  // The caller reads `marks[i]` for each chunk, so an answer with another number of lists must not
  // get through.
  if (!marks || marks->size() != request.chunks.size()) return none;
  return std::move(*marks);
}

}  // namespace

void check_spelling_job(Shell& shell, std::uint64_t page_load, const SpellMessage& request) {
  const auto marks = check_chunks(shell, request);
  Json results = Json::array();
  for (std::size_t i = 0; i < request.chunks.size(); ++i) {
    Json errors = Json::array();
    // Both numbers count UTF-16 code units from the start of the chunk, as the page's strings do:
    // a word after an emoji and a space starts at 3.
    for (const auto& [start, length] : marks[i]) errors.push_back(Json{{"start", start}, {"length", length}});
    Json result = Json::object();
    // The id goes back as it came, null included, and ties the errors to the page's chunk.
    result["id"] = request.chunks[i].id;
    result["errors"] = std::move(errors);
    results.push_back(std::move(result));
  }
  Json message = Json::object();
  message["type"] = "spellResult";
  message["reqId"] = request.req_id;
  message["results"] = std::move(results);
  send_to_page_load(shell.editor, page_load, std::move(message));
}

void suggest_job(Shell& shell, std::uint64_t page_load, const SpellSuggestMessage& request) {
  auto [reply, answer] = make_channel<std::vector<std::string>>();
  auto suggestions = ask_worker(shell, SpellSuggest{request.word, std::move(reply)}, answer);
  Json message = Json::object();
  message["type"] = "spellSuggestResult";
  message["reqId"] = request.req_id;
  message["suggestions"] = suggestions ? Json(std::move(*suggestions)) : Json::array();
  send_to_page_load(shell.editor, page_load, std::move(message));
}

std::vector<std::string> spell_supported_languages(Shell& shell) {
  auto [reply, answer] = make_channel<std::vector<std::string>>();
  return ask_worker(shell, SpellLanguages{std::move(reply)}, answer).value_or(std::vector<std::string>{});
}

void ignore_word(Shell& shell, std::string word) {
  // A worker that is gone checks nothing any more.
  (void)shell.spell_requests.send(SpellIgnore{std::move(word)});
}

Json spell_info(const std::vector<std::string>& tags) {
  const auto language = first_preferred_language();
  // The view points into `language`, which lives until the call has returned.
  return spell_info(tags, language ? std::string_view(*language) : default_display_language);
}

Json spell_info(const std::vector<std::string>& tags, std::string_view display_language) {
  const icu::Locale display(icu_name(display_language).c_str());
  Json supported = Json::array();
  for (const std::string& tag : tags) {
    icu::UnicodeString name;
    icu::Locale(icu_name(tag).c_str()).getDisplayName(display, name);
    std::string text;
    name.toUTF8String(text);
    Json entry = Json::object();
    entry["tag"] = tag;
    entry["name"] = text.empty() ? tag : std::move(text);
    supported.push_back(std::move(entry));
  }
  Json result = Json::object();
  result["supported"] = std::move(supported);
  result["addHint"] = Json{{"kind", "none"}};
  return result;
}

std::expected<Json, ControlError> spell_info_call(Shell& shell, const Json&) {
  return spell_info(spell_supported_languages(shell));
}

}  // namespace tv::app
