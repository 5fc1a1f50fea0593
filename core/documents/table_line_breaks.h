#pragma once
// CSV and TSV files have two kinds of line break: those that end records and those inside quoted
// fields, a cell's own. Spreadsheet programs write CR LF records with bare line feeds inside
// cells, so one majority over all breaks would turn every cell's breaks into CR LF at the first
// write, or drop the CR LF records of a file with few records and many multi-line cells. Each
// kind keeps its own form instead.

#include <optional>
#include <string>
#include <string_view>

namespace tv {

// How a CSV or TSV file writes the line breaks inside its quoted fields.
struct TableBreaks {
  // Tells where a field starts, and so whether a quote opens a quoted field.
  char delimiter = ',';
  // Breaks inside quoted fields are CR LF; otherwise bare line feeds.
  bool quoted_crlf = false;

  friend bool operator==(const TableBreaks&, const TableBreaks&) = default;
};

struct TableLineEndings {
  // Records end in CR LF.
  bool crlf = false;
  TableBreaks breaks;
};

// The delimiter of a CSV text as the page guesses it: the candidate (",", ";", tab, "|") that
// the most of the first 50 lines use equally often outside quotes; "," when none does.
[[nodiscard]] char sniff_delimiter(std::string_view text);

// For a file of a table kind (.csv, .tsv): the line endings of its decoded text, carriage
// returns still in it. Records and quoted fields are each decided by their own majority (a tie,
// or no break at all, gives line feeds). None for every other kind.
[[nodiscard]] std::optional<TableLineEndings> table_line_endings(std::string_view path, std::string_view text);

// A text with line feeds only, written with CR LF records when `crlf` and the breaks inside
// quoted fields in the form of `breaks`.
[[nodiscard]] std::string with_table_line_breaks(std::string_view text, bool crlf, const TableBreaks& breaks);

}  // namespace tv
