/*
 * Drives a tab through its writes as the shell does: a job is made from the tab, the write runs,
 * and the outcome is applied to the tab, whose fields are then compared with what the file holds.
 * Tests with a temporary directory write real files; those with `/n/` paths build the outcome by
 * hand or stop at the job, so no write runs there. The session test is one chain: its steps start
 * from the version, format, sequence numbers and write count that earlier steps left, so they
 * cannot be reordered.
 */
#include "core/documents/tab_write.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/testing/temp_dir.h"

namespace tv {
namespace {

// Binary mode keeps CR LF bytes as given on every platform. The temporary stream closes at the end
// of the statement, so the bytes are in the file before the next read.
void put(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string get(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

// Each call starts a new list, which is why the expected events name the tab "t1". The tab is
// returned by value and outlives the list.
Tab file_tab(const std::string& path) {
  TabList list;
  return create_tab(list, path);
}

// One write as the shell runs it: job, write, outcome.
DocumentOutcome edit(Tab& tab, const std::string& text, std::uint64_t seq) {
  const WriteJob job = make_write_job(tab, *tab.path, text, tab.format, WriteKind::Edit, seq);
  // Has to be checked between the two calls: making the job sets the field, and finishing the
  // write clears it.
  EXPECT_EQ(tab.requested_text, text);
  // The job is passed as a copy. Moving it in here could empty it before `write_document_file`
  // reads it, since the order in which arguments are evaluated is not fixed.
  return finish_document_write(tab, job, write_document_file(job));
}

TEST(TabWrite, AScriptedSessionKeepsTheTextFieldsInStep) {
  tv::testing::TempDir dir;
  const std::string path = dir.file("notes.md");
  put(path, "one\r\n");
  Tab tab = file_tab(path);

  // Opening reads the file in its own format.
  auto read = read_document_file(path);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(record_disk_text(tab, *read), "one\n");
  EXPECT_TRUE(tab.format.crlf);
  EXPECT_EQ(tab.disk_text, "one\n");
  // Counts the text as the page holds it, "one" and a line feed, not the five bytes on disk.
  EXPECT_EQ(tab.utf16_len, 4u);
  EXPECT_EQ(tab.version, 0u);

  // The page's edit is written and acknowledged.
  EXPECT_EQ(edit(tab, "two\n", 1),
            (DocumentOutcome{.event = DocumentEvent::Written{.tab_id = "t1", .seq = 1}, .settled = true}));
  EXPECT_EQ(get(path), "two\r\n");
  EXPECT_EQ(tab.written_text, "two\n");
  EXPECT_EQ(tab.written_seq, 1u);
  // The size is that of the encoded bytes: "two" with CR LF is 5, while the text has 4 characters.
  EXPECT_EQ(tab.disk_size, 5u);
  EXPECT_EQ(tab.writes, 1u);
  // After a write the text last read is no longer what the file holds; taking over an outside
  // change sets the flag again below.
  EXPECT_FALSE(tab.disk_text_latest);
  EXPECT_EQ(tab.requested_text, std::nullopt);

  // Another program changes the file: the next edit is not written, the tab takes the file's text.
  put(path, "outside\n");
  // The event carries sequence number 1, the last edit that reached the disk. Edit 2 was not
  // written, so it must not appear as acknowledged.
  EXPECT_EQ(edit(tab, "three\n", 2),
            (DocumentOutcome{
                .event = DocumentEvent::External{.version = 1, .tab_id = "t1", .text = "outside\n", .written_seq = 1},
                .settled = false,
                .took_disk_text = true}));
  EXPECT_EQ(get(path), "outside\n");
  EXPECT_EQ(tab.disk_text, "outside\n");
  EXPECT_TRUE(tab.disk_text_latest);
  EXPECT_EQ(tab.written_text, "two\n") << "still what this tab last wrote";
  // The format follows the outside text, which has a bare line feed. This is why "four" further
  // down is written without a carriage return.
  EXPECT_FALSE(tab.format.crlf);
  EXPECT_EQ(tab.writes, 1u) << "nothing was attempted";

  // The watcher reports a second outside change.
  put(path, "outside 2\n");
  read = read_document_file(path);
  ASSERT_TRUE(read.has_value());
  const DocumentOutcome second = take_outside_change(tab, *read);
  ASSERT_NE(second.as<DocumentEvent::External>(), nullptr);
  EXPECT_EQ(second.as<DocumentEvent::External>()->version, 2u);
  EXPECT_EQ(tab.version, 2u) << "two outside changes, two versions";
  // The text is based on version 1 but the tab is at 2, so saving it would overwrite an outside
  // change that it does not contain.
  EXPECT_EQ(prepare_save(tab, "typed before\n", 1), std::unexpected(NoSave::Stale));

  // A write that fails keeps its text and sequence number, and the file is left alone.
  tv::testing::fail_next_replace_step(tv::testing::ReplaceStep::TempWrite, ENOSPC);
  // The injected error strikes while the temporary file is written, before the real file is
  // replaced, so the old content must survive.
  const DocumentOutcome failed = edit(tab, "four\n", 3);
  ASSERT_NE(failed.as<DocumentEvent::WriteFailed>(), nullptr);
  EXPECT_EQ(*failed.as<DocumentEvent::WriteFailed>(),
            (DocumentEvent::WriteFailed{
                .tab_id = "t1", .path = path, .error = os_error_text(ENOSPC), .os_code = ENOSPC, .ack_seq = 3}));
  EXPECT_FALSE(failed.settled);
  EXPECT_EQ(get(path), "outside 2\n");
  EXPECT_EQ(tab.failed_text, "four\n");
  EXPECT_EQ(tab.pending_seq, 3u);
  ASSERT_TRUE(tab.error.has_value());
  EXPECT_EQ(tab.error.value_or(ControlError{}).message, os_error_text(ENOSPC));
  // A failed attempt counts too: one successful edit and this one make 2.
  EXPECT_EQ(tab.writes, 2u);
  EXPECT_EQ(tab.written_seq, 1u);

  // The shell writes the pending text again; success clears what was kept.
  const WriteJob rewrite = make_write_job(tab, path, *tab.failed_text, tab.format, WriteKind::Rewrite, tab.pending_seq);
  // The rewrite carries the pending number 3, so the page gets the acknowledgement that the failed
  // edit still owed it.
  EXPECT_EQ(finish_document_write(tab, rewrite, write_document_file(rewrite)),
            (DocumentOutcome{.event = DocumentEvent::Written{.tab_id = "t1", .seq = 3}, .settled = true}));
  EXPECT_EQ(get(path), "four\n");
  EXPECT_EQ(tab.failed_text, std::nullopt);
  EXPECT_EQ(tab.pending_seq, std::nullopt);
  EXPECT_EQ(tab.error, std::nullopt);
  EXPECT_EQ(tab.written_seq, 3u);
  EXPECT_EQ(tab.writes, 3u);

  // Saving the same text again needs no write; after the file was deleted it is made again.
  auto same = prepare_save(tab, "four\r\n", 2);
  ASSERT_TRUE(same.has_value());
  // The carriage return is dropped before the comparison, so "four\r\n" equals the written text
  // "four\n". Version 2 is current, so the save is not stale either.
  EXPECT_EQ(same->kind, WriteKind::SaveUnchanged);
  EXPECT_EQ(same->text, "four\n");
  EXPECT_EQ(finish_document_write(tab, *same, write_document_file(*same)), (DocumentOutcome{.settled = true}));
  std::filesystem::remove(path);
  // Set by hand, as no watcher runs here. Without the flag the same text would again give
  // `SaveUnchanged`, because it still equals the written text.
  tab.deleted_on_disk = true;
  auto again = prepare_save(tab, "four\n", std::nullopt);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->kind, WriteKind::Save);
  EXPECT_EQ(finish_document_write(tab, *again, write_document_file(*again)), (DocumentOutcome{.settled = true}))
      << "a save acknowledges no page write";
  EXPECT_EQ(get(path), "four\n");
  EXPECT_FALSE(tab.deleted_on_disk);
  // The count was 3 after the rewrite. The unchanged save added nothing and making the file again
  // added one.
  EXPECT_EQ(tab.writes, 4u);
}

// A character that windows-1252 cannot hold reaches the file as a numeric character reference:
// the tab knows the file by what it now reads as, so its next edit is no outside change.
TEST(TabWrite, AWindows1252FileIsKnownByWhatItReadsAsAfterAWrite) {
  tv::testing::TempDir dir;
  const std::string path = dir.file("old.txt");
  put(path, "caf\xE9\r\n");
  Tab tab = file_tab(path);
  auto read = read_document_file(path);
  ASSERT_TRUE(read.has_value());
  (void)record_disk_text(tab, *read);
  // The byte E9 followed by a carriage return is not valid UTF-8, so the file is read in the
  // legacy encoding.
  ASSERT_EQ(tab.format.encoding, TextEncoding::Legacy);

  // The encoding has é as the single byte E9 but no arrow, so U+2192 becomes its decimal number,
  // 8594, in the reference.
  EXPECT_EQ(edit(tab, "caf\u00E9 \u2192\n", 1),
            (DocumentOutcome{.event = DocumentEvent::Written{.tab_id = "t1", .seq = 1}, .settled = true}));
  EXPECT_EQ(get(path), "caf\xE9 &#8594;\r\n");
  // This differs from the text the page sent. Keeping the page's arrow here would make the file
  // look changed by another program at the next edit.
  EXPECT_EQ(tab.written_text, "caf\u00E9 &#8594;\n");

  // The emoji gives one reference for its whole code point, U+1F600 = 128512, not one for each
  // half of a surrogate pair.
  EXPECT_EQ(edit(tab, "caf\u00E9 \u2192 \U0001F600\n", 2),
            (DocumentOutcome{.event = DocumentEvent::Written{.tab_id = "t1", .seq = 2}, .settled = true}));
  EXPECT_EQ(get(path), "caf\xE9 &#8594; &#128512;\r\n");
  EXPECT_EQ(tab.version, 0u) << "no outside change";

  // Text that the encoding holds is known as it was written.
  EXPECT_EQ(edit(tab, "caf\u00E9\n", 3).settled, true);
  EXPECT_EQ(tab.written_text, "caf\u00E9\n");
}

TEST(TabWrite, AWriteThatFinishesAfterARenameChangesNothing) {
  tv::testing::TempDir dir;
  const std::string old_path = dir.file("old.md");
  put(old_path, "text\n");
  Tab tab = file_tab(old_path);
  (void)record_disk_text(tab, *read_document_file(old_path));

  const WriteJob job = make_write_job(tab, old_path, "edited\n", tab.format, WriteKind::Edit, 5);
  const WriteOutcome outcome = write_document_file(job);
  // The write itself succeeded, so the changed path is the reason why the outcome is dropped
  // below.
  ASSERT_NE(outcome.as<WriteOutcome::Written>(), nullptr);
  tab.path = dir.file("new.md");  // renamed while the write ran
  Tab before = tab;
  before.requested_text.reset();  // the write is no longer in progress, whatever became of it
  // The empty outcome also means that sequence number 5 is not acknowledged to the page.
  EXPECT_EQ(finish_document_write(tab, job, outcome), DocumentOutcome{});
  EXPECT_EQ(tab, before);

  tab.path.reset();  // or made untitled
  before.path.reset();
  // A tab without a path matches no job's path, so the outcome is dropped in the same way.
  EXPECT_EQ(finish_document_write(tab, job, outcome), DocumentOutcome{});
  EXPECT_EQ(tab, before);
}

TEST(TabWrite, OutcomesByKindAndPath) {
  // Here é is one code point; a case below spells it as e with a combining accent, which must
  // count as the same file.
  const std::string path = "/n/caf\xC3\xA9.md";
  const IoError full = IoError::from_errno(ENOSPC);
  struct Case {
    const char* name;
    WriteKind kind;
    std::optional<std::uint64_t> ack_seq;
    std::string job_path;
    WriteOutcome outcome;
    // Attempts counted from zero. A refused read stays at 0 although its error is applied to the
    // tab, because no write was tried.
    std::uint64_t writes;
    std::optional<std::uint64_t> pending_seq;
    std::optional<std::uint64_t> written_seq;
    // Whether the outcome may change the tab; false for a job whose path is no longer the tab's,
    // unless the kind is `ToPath`.
    bool applied;
  };
  const std::vector<Case> cases{
      {"a save is acknowledged to nobody", WriteKind::Save, std::nullopt, path,
       WriteOutcome{WriteOutcome::Written{.size = 3, .format = {}}}, 1, std::nullopt, 8, true},
      {"a failed save leaves the pending sequence", WriteKind::Save, std::nullopt, path,
       WriteOutcome{WriteOutcome::Failed{full}}, 1, 9, 8, true},
      {"a failed edit replaces it", WriteKind::Edit, 12, path, WriteOutcome{WriteOutcome::Failed{full}}, 1, 12, 8,
       true},
      {"a refused read is no attempt", WriteKind::Edit, 12, path, WriteOutcome{WriteOutcome::ReadRefused{full}}, 0, 12,
       8, true},
      {"an edit is acknowledged", WriteKind::Edit, 12, path,
       WriteOutcome{WriteOutcome::Written{.size = 3, .format = {}}}, 1, std::nullopt, 12, true},
      {"another form of the same path is the same file", WriteKind::Edit, 12, "/n/cafe\xCC\x81.md",
       WriteOutcome{WriteOutcome::Written{.size = 3, .format = {}}}, 1, std::nullopt, 12, true},
      {"another path is dropped", WriteKind::Edit, 12, "/n/other.md",
       WriteOutcome{WriteOutcome::Written{.size = 3, .format = {}}}, 0, 9, 8, false},
      {"a write to a chosen path counts wherever it went", WriteKind::ToPath, std::nullopt, "/n/copy.md",
       WriteOutcome{WriteOutcome::Written{.size = 3, .format = {}}}, 1, std::nullopt, 8, true},
  };
  for (const auto& c : cases) {
    // A new tab per case, with distinct old values (8, 9, "older\n"), so that a field left alone
    // can be told from one that was set or cleared.
    Tab tab = file_tab(path);
    tab.written_seq = 8;
    tab.pending_seq = 9;
    tab.failed_text = "older\n";
    const WriteJob job = make_write_job(tab, c.job_path, "new\n", {}, c.kind, c.ack_seq);
    const DocumentOutcome result = finish_document_write(tab, job, c.outcome);
    EXPECT_EQ(tab.writes, c.writes) << c.name;
    EXPECT_EQ(tab.pending_seq, c.pending_seq) << c.name;
    EXPECT_EQ(tab.written_seq, c.written_seq) << c.name;
    const bool wrote = c.outcome.as<WriteOutcome::Written>() != nullptr;
    // Three results: a successful write clears the failed text, a failure replaces it with the
    // job's text, and a dropped outcome leaves "older\n".
    EXPECT_EQ(tab.failed_text, c.applied ? (wrote ? std::nullopt : std::optional<std::string>("new\n")) : "older\n")
        << c.name;
    EXPECT_EQ(result.settled, c.applied && wrote) << c.name;
    // The optional is tested for presence, not for its value: a save or a write to a chosen path
    // has no number and so gives no event.
    EXPECT_EQ(result.as<DocumentEvent::Written>() != nullptr, c.applied && wrote && c.ack_seq) << c.name;
    EXPECT_EQ(result.as<DocumentEvent::WriteFailed>() != nullptr, c.applied && !wrote) << c.name;
    // The 3 comes from the outcome. The job's text "new\n" has 4 bytes, so a size taken from the
    // text would fail here.
    EXPECT_EQ(tab.disk_size, c.applied && wrote ? std::optional<std::uint64_t>(3) : std::nullopt) << c.name;
  }
}

TEST(TabWrite, ARefusedReadIsReportedWithItsReason) {
  Tab tab = file_tab("/n/big.md");
  const IoError refused = refused_error(Refused{.too_large = true, .name = "big.md", .size_mb = 51});
  const WriteJob job = make_write_job(tab, "/n/big.md", "x\n", {}, WriteKind::Save, std::nullopt);
  const DocumentOutcome result = finish_document_write(tab, job, WriteOutcome{WriteOutcome::ReadRefused{refused}});
  ASSERT_NE(result.as<DocumentEvent::WriteFailed>(), nullptr);
  const auto event = std::get<DocumentEvent::WriteFailed>(result.event);
  EXPECT_EQ(event.error, format_os_error(refused));
  // The refusal comes from a size limit, not from a system call, so there is no error number to
  // pass on, unlike a full disk.
  EXPECT_EQ(event.os_code, std::nullopt);
  EXPECT_EQ(tab.error, control_error_from_io(refused));
  EXPECT_EQ(tab.error.value_or(ControlError{}).code, ErrorCode::FileTooLarge);
}

TEST(TabWrite, OnlyTheWriteInProgressClearsTheRequestedText) {
  Tab tab = file_tab("/n/a.md");
  const WriteJob first = make_write_job(tab, "/n/a.md", "first\n", {}, WriteKind::Edit, 1);
  (void)make_write_job(tab, "/n/a.md", "second\n", {}, WriteKind::Edit, 2);
  (void)finish_document_write(tab, first, WriteOutcome{WriteOutcome::Written{}});
  // The first write ends while the second is already requested. Clearing the field now would
  // forget the text that the second is about to put into the file.
  EXPECT_EQ(tab.requested_text, "second\n");
}

TEST(TabWrite, JobsCarryTheTabsKnowledgeOfTheFile) {
  Tab tab = file_tab("/n/a.md");
  tab.disk_size = 42;
  tab.written_text = "w\n";
  tab.disk_text = "d\n";
  // Line breaks in the text become line feeds at once, a lone carriage return included, while the
  // format keeps CR LF for the moment of writing.
  const WriteJob job = write_job_for_path(tab, "/n/b.md", "a\r\nb\rc", TextFormat{.crlf = true});
  EXPECT_EQ(job.kind, WriteKind::ToPath);
  EXPECT_EQ(job.path, "/n/b.md");
  EXPECT_EQ(job.text, "a\nb\nc");
  EXPECT_EQ(job.ack_seq, std::nullopt);
  EXPECT_EQ(job.disk_size, 42u);
  EXPECT_EQ(job.written_text, "w\n");
  EXPECT_EQ(job.disk_text, "d\n");
  EXPECT_TRUE(job.format.crlf);
  EXPECT_EQ(tab.requested_text, "a\nb\nc");
}

TEST(TabWrite, SavesNeedAFileAndACurrentVersion) {
  TabList list;
  Tab untitled = create_tab(list, std::nullopt);
  EXPECT_EQ(prepare_save(untitled, "x", std::nullopt), std::unexpected(NoSave::NoFile));
  // A refused save must leave no requested text, since no write follows that would clear it.
  EXPECT_EQ(untitled.requested_text, std::nullopt);

  Tab tab = file_tab("/n/a.md");
  tab.version = 4;
  EXPECT_EQ(prepare_save(tab, "x", 3), std::unexpected(NoSave::Stale));
  EXPECT_EQ(tab.requested_text, std::nullopt);
  // With the tab at version 4, only an older version is stale: 4 and 5 pass, and an unknown
  // version is not checked.
  for (std::optional<std::uint64_t> version :
       {std::optional<std::uint64_t>(4), std::optional<std::uint64_t>(5), std::optional<std::uint64_t>()}) {
    const auto job = prepare_save(tab, "x", version);
    ASSERT_TRUE(job.has_value());
    EXPECT_EQ(job->kind, WriteKind::Save) << "nothing written yet";
    EXPECT_EQ(job->path, "/n/a.md");
  }
}

TEST(TabWrite, ReadingTheFileKeepsTheVersion) {
  Tab tab = file_tab("/n/a.md");
  tab.written_text = "old\n";
  tab.disk_text_latest = false;
  // A plain read replaces what the tab knew: the old written text is forgotten, but the version
  // stays, unlike in `take_outside_change`.
  EXPECT_EQ(record_disk_text(
                tab, DocumentRead{.format = {.encoding = TextEncoding::Utf16Le, .bom = true}, .text = "h\xC3\xA9\n"}),
            "h\xC3\xA9\n");
  EXPECT_EQ(tab.version, 0u);
  EXPECT_EQ(tab.written_text, std::nullopt);
  EXPECT_TRUE(tab.disk_text_latest);
  EXPECT_EQ(tab.format.encoding, TextEncoding::Utf16Le);
  // h, é and the line feed are one unit each, though é takes two bytes in the UTF-8 text.
  EXPECT_EQ(tab.utf16_len, 3u);
}

TEST(TabWrite, CountsUtf16Units) {
  struct Case {
    std::string text;
    std::uint64_t units;
  };
  // A code point above U+FFFF takes two units and any other takes one. The longest text gives 7 +
  // 1 + 6 + 2 + 1 + 1 + 12 + 2 = 32.
  const std::vector<Case> cases{
      {"", 0},
      {"a\xC3\xA9\xF0\x9F\x98\x80", 4},  // a, é, an emoji above U+FFFF
      {"\xE6\x97\xA5\xE6\x9C\xAC", 2},   // two characters of the basic plane in three bytes each
      {"e\xCC\x81", 2},                  // e and a combining accent
      // Longer than a counting step, with characters across the steps' edges.
      {"abcdefg\xC3\xA9hijklm\xF0\x9F\x98\x80n\xE6\x97\xA5opqrstuvwxyz\xF0\x9F\x98\x80", 32},
  };
  for (const auto& c : cases) EXPECT_EQ(utf16_length(c.text), c.units) << c.text;
}

}  // namespace
}  // namespace tv
