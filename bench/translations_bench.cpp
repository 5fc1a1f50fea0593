// A lookup after the first one costs one hash look-up per table consulted and one copy; the
// tables are parsed once, at their first use.
#include <benchmark/benchmark.h>

#include "core/i18n/translations.h"

namespace {

void translate_english(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(tv::translate("native.menu_bar.find_and_replace", false));
}
BENCHMARK(translate_english);

void translate_german(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(tv::translate("native.menu_bar.find_and_replace", true));
}
BENCHMARK(translate_german);

void translate_missing_key(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(tv::translate("native.menu_bar.no_such_item", true));
}
BENCHMARK(translate_missing_key);

void translate_with_arguments(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(tv::translate_with("native.shell.x_is_y_mb", {{"name", "notes.md"}, {"size", "51"}}));
  }
}
BENCHMARK(translate_with_arguments);

}  // namespace
