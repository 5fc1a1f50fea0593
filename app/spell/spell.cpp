#include "app/spell/spell.h"

namespace tv::app {
namespace {

// Until the system checker is wired in, the worker knows no language: it marks nothing and
// suggests nothing, and a caller waiting for an answer still gets one.
struct Serve {
  void operator()(SpellConfigure&) const {}
  void operator()(SpellIgnore&) const {}
  void operator()(SpellLanguages& request) const { request.reply.send({}); }
  void operator()(SpellCheck& request) const {
    request.reply.send(std::vector<std::vector<SpellMark>>(request.chunks.size()));
  }
  void operator()(SpellSuggest& request) const { request.reply.send({}); }
};

}  // namespace

void spell_worker(Receiver<SpellRequest> requests) {
  while (auto request = requests.recv()) std::visit(Serve{}, *request);
}

}  // namespace tv::app
