/*
 * Checks that CSV and TSV files keep the line breaks of their records and of their quoted cells
 * apart when a text is written back. Most tests put bytes in a temporary file, read it to learn
 * its format, write a text in that format and compare the resulting bytes; the delimiter guess is
 * also tested directly on strings. The last two tests take their inputs from JSON lists in the
 * fixture directory.
 */
#include "core/documents/table_line_breaks.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "core/documents/document_file.h"
#include "core/testing/files.h"
#include "core/testing/temp_dir.h"

namespace tv {
namespace {

using tv::testing::read_file;
using tv::testing::TempDir;
using tv::testing::write_file;

const std::string fixtures = TESSARAVINE_TABLE_FIXTURES;

// Reads the file and writes `text` back in the format that was read; what the file then holds.
std::optional<std::string> write_in_read_format(const std::string& path, const std::string& text) {
  // Only the format of this read is used; the text to write comes from the caller and may differ
  // from what the file holds.
  auto read = read_document_file(path);
  if (!read) {
    // Recorded by hand because the fatal assertions of the test library cannot be used in a
    // function that returns a value.
    ADD_FAILURE() << path << ": " << read.error().display();
    return std::nullopt;
  }
  // `ToPath` makes no checks against an earlier disk state, so the job can leave those fields at
  // their defaults and still overwrite the file.
  const WriteJob job{.format = read->format, .path = path, .text = text, .kind = WriteKind::ToPath};
  if (!write_document_file(job).as<WriteOutcome::Written>()) ADD_FAILURE() << "cannot write " << path;
  return read_file(path);
}

nlohmann::json fixture_json(const std::string& name) {
  const auto text = read_file(fixtures + "/" + name);
  if (!text) throw std::runtime_error("missing fixture " + name);
  return nlohmann::json::parse(*text);
}

TEST(TableLineBreaks, RecordsAndQuotedFieldsKeepTheirOwnLineEndings) {
  struct Case {
    std::string name;
    std::string file;
    std::string bytes;
    bool crlf;
    std::optional<TableBreaks> table;
    // What a write of the text gives; the bytes themselves when empty.
    std::string written = {};
  };
  // In the second case the records have 2 CR LF and the cells 3 line feeds: one common majority
  // would lose the CR LF. In the tie case both groups stand at 1 to 1, so each falls back to line
  // feeds.
  const Case cases[] = {
      {"crlf records with line feeds in cells", "a.csv", "id,note\r\n1,\"a\nb\"\r\n2,\"c\nd\"\r\n", true,
       TableBreaks{',', false}},
      {"few crlf records, many line feeds in cells", "a.csv", "q,a\r\n\"1\n2\n3\",\"x\ny\"\r\n", true,
       TableBreaks{',', false}},
      {"line feed records with crlf in cells", "a.csv", "a;b\n\"1\r\n2\";3\n", false, TableBreaks{';', true}},
      {"a quote inside an unquoted field opens nothing", "a.csv", "5\",x\r\n6\",y\r\n7,z\n", true,
       TableBreaks{',', false}, "5\",x\r\n6\",y\r\n7,z\r\n"},
      {"an unterminated quote holds the rest", "a.csv", "a,b\r\n1,\"x\r\ny\r\nz\r\n", true, TableBreaks{',', true}},
      {"tsv quotes after tabs only", "a.tsv", "a,\"b\tc\r\n\"d\ne\"\tf\r\n", true, TableBreaks{'\t', false}},
      {"a tie gives line feeds", "a.csv", "a\r\nb\n\"c\r\nd\ne\"", false, TableBreaks{',', false}, "a\nb\n\"c\nd\ne\""},
      {"other kinds keep one majority", "a.txt", "id,note\r\n1,\"a\nb\"\r\n2,\"c\nd\"\n", false, std::nullopt,
       "id,note\n1,\"a\nb\"\n2,\"c\nd\"\n"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(c.file);
    write_file(path, c.bytes);
    auto read = read_document_file(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->format.crlf, c.crlf);
    EXPECT_EQ(read->format.table, c.table);
    // The text goes back unedited, so the bytes change only where a break was in the minority of
    // its group, as after "7,z".
    EXPECT_EQ(write_in_read_format(path, read->text), c.written.empty() ? c.bytes : c.written);
  }
}

TEST(TableLineBreaks, ACellWithANewLineBreakTakesTheFormOfTheFilesCells) {
  TempDir dir;
  const std::string path = dir.file("sheet.csv");
  write_file(path, "a,b\r\n\"1\n2\",3\r\n");
  // The new record ends in CR LF and the new cell's break stays a line feed: both forms come from
  // the file as read, not from the new text.
  EXPECT_EQ(write_in_read_format(path, "a,b\n\"1\n2\",3\n4,\"new\nlines\"\n"),
            "a,b\r\n\"1\n2\",3\r\n4,\"new\nlines\"\r\n");
}

TEST(TableLineBreaks, SniffsAsThePageDoes) {
  // The score is the largest number of lines with the same count. In the first text ";" occurs
  // twice in 3 lines and "," once in 2, so ";" wins. On a tie the earlier candidate stays, as in
  // the second and third texts.
  const std::pair<std::string, char> cases[] = {
      {"a;b;c,d\n1;2;3\n4;5;6\nx,y\n", ';'},
      {"a,b\nc;d\n", ','},
      {"a|b\nc\td\n", '\t'},
      {"just words\r\nmore words", ','},
      {"\"a;b;c\";x,y\r\n\"d;e;f\";z,w\r\n", ','},
      {"a;b\nc,d\ne;f", ';'},
  };
  for (const auto& [text, delimiter] : cases) EXPECT_EQ(sniff_delimiter(text), delimiter) << text;
  std::string fifty_then_more;
  for (int i = 0; i < 50; ++i) fifty_then_more += "a;b\r\n";
  for (int i = 0; i < 60; ++i) fifty_then_more += "a,b\r\n";
  // Over all 110 lines "," would win by 60 to 50, but counting stops after 50 lines, where no
  // comma has been seen yet.
  EXPECT_EQ(sniff_delimiter(fifty_then_more), ';');
}

TEST(TableLineBreaks, EveryCaseWritesBackByteForByte) {
  TempDir dir;
  for (const auto& c : fixture_json("cases.json")) {
    SCOPED_TRACE(c.at("name").get<std::string>());
    // The type becomes the extension, which decides whether the delimiter is sniffed or is a tab.
    const std::string path = dir.file("case." + c.at("type").get<std::string>());
    const auto bytes = c.at("text").get<std::string>();
    write_file(path, bytes);
    auto read = read_document_file(path);
    ASSERT_TRUE(read);
    // Fatal, because the next check dereferences the table format.
    ASSERT_TRUE(read->format.table);
    EXPECT_EQ(read->format.table->delimiter, c.at("delimiter").get<std::string>().front());
    EXPECT_EQ(write_in_read_format(path, read->text), bytes);
  }
}

TEST(TableLineBreaks, FixturesWriteTheirTwinsAndThemselvesByteForByte) {
  TempDir dir;
  for (const auto& fixture : fixture_json("fixtures.json")) {
    const auto file = fixture.at("file").get<std::string>();
    SCOPED_TRACE(file);
    const auto bytes = read_file(fixtures + "/" + file);
    const auto twin_bytes = read_file(fixtures + "/" + fixture.at("twin").get<std::string>());
    ASSERT_TRUE(bytes && twin_bytes);
    const std::string twin_path = dir.file("twin-" + file);
    write_file(twin_path, *twin_bytes);
    auto twin = read_document_file(twin_path);
    ASSERT_TRUE(twin);

    const std::string path = dir.file(file);
    write_file(path, *bytes);
    // The file holds the fixture's bytes while the text is the twin's, so the fixture's format
    // alone must reproduce the twin's line breaks.
    EXPECT_EQ(write_in_read_format(path, twin->text), *twin_bytes);
    // The write above left the twin's bytes in the file. Without this reset the fixture's own
    // round trip would read the twin instead.
    write_file(path, *bytes);
    auto read = read_document_file(path);
    ASSERT_TRUE(read && read->format.table);
    EXPECT_EQ(read->format.table->delimiter, fixture.at("delimiter").get<std::string>().front());
    EXPECT_EQ(write_in_read_format(path, read->text), *bytes);
  }
}

}  // namespace
}  // namespace tv
