// Reading and writing a settings file whose objects hold tens of thousands of members (keys of
// other programs, a long `viewStates` map): the time must grow with the number of members, not
// with its square. The reported complexity should read O(N).

#include <benchmark/benchmark.h>

#include <string>

#include <fmt/format.h>

#include "core/base/strict_json.h"
#include "core/settings/settings.h"

namespace {

// A settings file with `members` keys that the program does not know, and as many view states.
std::string settings_text(std::int64_t members) {
  std::string text = "{\"theme\": \"dark\"";
  for (std::int64_t i = 0; i < members; ++i) text += fmt::format(", \"other-{}\": {}", i, i);
  text += ", \"viewStates\": {";
  for (std::int64_t i = 0; i < members; ++i) {
    text += fmt::format("{}\"/notes/{}.md\": {{\"caret\": {}}}", i == 0 ? "" : ", ", i, i);
  }
  return text + "}}";
}

void strict_json_read(benchmark::State& state) {
  const std::string text = settings_text(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(tv::parse_json_strict(text));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(strict_json_read)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity();

void settings_read(benchmark::State& state) {
  const std::string text = settings_text(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(tv::parse_settings(text));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(settings_read)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity();

void settings_write(benchmark::State& state) {
  const auto settings = tv::parse_settings(settings_text(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(tv::write_settings_json(*settings));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(settings_write)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity();

}  // namespace
