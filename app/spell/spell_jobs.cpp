#include "app/spell/spell_jobs.h"

namespace tv::app {

// Until the spell worker takes the page's requests, every word counts as spelled right and has
// no suggestions; the page still gets its answers, so it waits for none.

void check_spelling_job(Shell& shell, std::uint64_t page_load, const SpellMessage& request) {
  Json results = Json::array();
  for (const SpellChunk& chunk : request.chunks) {
    Json result = Json::object();
    result["id"] = chunk.id;
    result["errors"] = Json::array();
    results.push_back(std::move(result));
  }
  Json message = Json::object();
  message["type"] = "spellResult";
  message["reqId"] = request.req_id;
  message["results"] = std::move(results);
  send_to_page_load(shell.editor, page_load, std::move(message));
}

void suggest_job(Shell& shell, std::uint64_t page_load, const SpellSuggestMessage& request) {
  Json message = Json::object();
  message["type"] = "spellSuggestResult";
  message["reqId"] = request.req_id;
  message["suggestions"] = Json::array();
  send_to_page_load(shell.editor, page_load, std::move(message));
}

}  // namespace tv::app
