#include "core/documents/table_line_breaks.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "core/settings/file_kinds.h"

namespace tv {

namespace {

constexpr std::array<char, 4> delimiter_candidates{',', ';', '\t', '|'};
// The page sniffs no further either; the two must agree on the delimiter.
constexpr std::size_t sniff_lines = 50;

enum class BreakForm { CrLf, Lf, LoneCr };

// The line break that starts at `at` (CR LF, LF or a lone CR, which the read turns into a line
// feed) and its length; none when there is no break there.
std::optional<std::pair<BreakForm, std::size_t>> break_at(std::string_view text, std::size_t at) {
  if (text[at] == '\n') return std::pair{BreakForm::Lf, std::size_t{1}};
  if (text[at] != '\r') return std::nullopt;
  if (at + 1 < text.size() && text[at + 1] == '\n') return std::pair{BreakForm::CrLf, std::size_t{2}};
  return std::pair{BreakForm::LoneCr, std::size_t{1}};
}

// Calls `on_break(position, form, length, quoted)` for every line break. Fields are found as the
// page's CSV dialect finds them: a quote opens a quoted field only where a field starts, ""
// inside stands for one quote, and an unterminated quote runs to the end of the text.
template <class OnBreak>
void for_each_break(std::string_view text, char delimiter, OnBreak on_break) {
  bool field_start = true;
  bool quoted = false;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (const auto found = break_at(text, at)) {
      on_break(at, found->first, found->second, quoted);
      at += found->second - 1;
      if (!quoted) field_start = true;
      continue;
    }
    const char ch = text[at];
    if (quoted) {
      if (ch == '"') {
        if (at + 1 < text.size() && text[at + 1] == '"') {
          ++at;
        } else {
          quoted = false;
        }
      }
    } else if (ch == '"' && field_start) {
      quoted = true;
      field_start = false;
    } else {
      field_start = ch == delimiter;
    }
  }
}

}  // namespace

char sniff_delimiter(std::string_view text) {
  using Counts = std::array<std::size_t, delimiter_candidates.size()>;
  std::vector<Counts> lines;
  Counts counts{};
  bool quoted = false;
  // Every quote toggles here, as the page's sniffer reads it.
  for (std::size_t at = 0; at < text.size() && lines.size() < sniff_lines; ++at) {
    if (text[at] == '"') {
      quoted = !quoted;
    } else if (quoted) {
      continue;
    } else if (const auto found = break_at(text, at)) {
      at += found->second - 1;
      lines.push_back(counts);
      counts = {};
    } else if (const auto candidate = std::ranges::find(delimiter_candidates, text[at]);
               candidate != delimiter_candidates.end()) {
      ++counts[static_cast<std::size_t>(candidate - delimiter_candidates.begin())];
    }
  }
  if (lines.size() < sniff_lines && std::ranges::any_of(counts, [](std::size_t count) { return count > 0; })) {
    lines.push_back(counts);
  }
  char best = ',';
  std::size_t best_score = 0;
  for (std::size_t index = 0; index < delimiter_candidates.size(); ++index) {
    std::map<std::size_t, std::size_t> lines_per_count;
    std::size_t score = 0;
    for (const auto& line : lines) {
      if (line[index] > 0) score = std::max(score, ++lines_per_count[line[index]]);
    }
    // A later candidate wins only with a strictly higher score.
    if (score > best_score) {
      best = delimiter_candidates[index];
      best_score = score;
    }
  }
  return best;
}

std::optional<TableLineEndings> table_line_endings(std::string_view path, std::string_view text) {
  const auto kind = lowercase_extension(path);
  if (kind != "csv" && kind != "tsv") return std::nullopt;
  const char delimiter = kind == "tsv" ? '\t' : sniff_delimiter(text);
  // [quoted][crlf]: lone carriage returns are not counted, as for every other kind.
  std::size_t counts[2][2] = {};
  for_each_break(text, delimiter, [&](std::size_t, BreakForm form, std::size_t, bool quoted) {
    if (form != BreakForm::LoneCr) ++counts[quoted ? 1 : 0][form == BreakForm::CrLf ? 1 : 0];
  });
  return TableLineEndings{.crlf = counts[0][1] > counts[0][0],
                          .breaks = {.delimiter = delimiter, .quoted_crlf = counts[1][1] > counts[1][0]}};
}

std::string with_table_line_breaks(std::string_view text, bool crlf, const TableBreaks& breaks) {
  if (!crlf && !breaks.quoted_crlf) return std::string(text);
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  std::size_t copied = 0;
  for_each_break(text, breaks.delimiter, [&](std::size_t at, BreakForm, std::size_t length, bool quoted) {
    out.append(text.substr(copied, at - copied));
    out.append((quoted ? breaks.quoted_crlf : crlf) ? "\r\n" : "\n");
    copied = at + length;
  });
  out.append(text.substr(copied));
  return out;
}

}  // namespace tv
