// The host's road of one page edit, from the page's 1 MB `changed` (its JSON text, as the
// framework reads it) to the `written` that answers it, against a raw write, fsync and
// rename of the same bytes: what reading the message, the document's queue, the comparison with
// the disk, the durable replace and the answer cost on top of the least a durable write costs.
// The goal: the road within 1.5 times the raw write.

#include <benchmark/benchmark.h>
#include <fcntl.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "app/editor/page_inbound.h"
#include "app/testing/fake_page.h"
#include "app/testing/test_shell.h"
#include "core/base/quick_json.h"
#include "core/base/sys_path.h"
#include "core/documents/document_file.h"
#include "core/documents/tab_write.h"
#include "core/testing/temp_dir.h"

namespace {

using tv::Json;

// Markdown prose with a few accented letters and an emoji per line, just over 1 MB.
std::string document_text(std::string_view first_line) {
  const std::string line = "Grüße aus Köln – a line of notes with some *text* 😀 in it, and more words here.\n";
  std::string text(first_line);
  while (text.size() < 1'000'000) text += line;
  return text;
}

struct Road {
  tv::testing::TempDir dir;
  std::string path = dir.file("notes.md");
  std::shared_ptr<tv::app::Shell> shell = tv::app::testing::bare_shell({}, dir.file("unsaved"));
  std::shared_ptr<tv::app::testing::FakePage> page = std::make_shared<tv::app::testing::FakePage>();
  // Two texts that differ in their first line, so that every change writes.
  std::array<std::string, 2> texts = {document_text("# One\n"), document_text("# Two\n")};
  std::array<std::string, 2> messages;

  Road() {
    auto fd = tv::sys::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    (void)tv::sys::write_all(fd->get(), texts[1]);
    tv::Tab tab;
    tab.id = "t1";
    tab.path = path;
    tab.mode = "markdown";
    (void)tv::record_disk_text(tab, tv::read_document_file(path).value());
    tv::lock(shell->state)->tabs.tabs.push_back(std::move(tab));
    tv::app::testing::load_page(shell->editor, page);
    for (std::size_t i = 0; i < texts.size(); ++i) {
      messages[i] = Json{{"type", "changed"}, {"docId", "t1"}, {"text", texts[i]}, {"seq", i + 1}, {"version", 0}}.dump();
    }
  }
};

Road& road() {
  static Road r;
  return r;
}

void BM_ChangedToWritten(benchmark::State& state) {
  Road& r = road();
  std::size_t next = 0;
  for (auto _ : state) {
    const std::size_t i = next++ % 2;
    tv::app::handle_page_message(r.shell, tv::parse_json(r.messages[i]));
    for (;;) {
      const auto message = r.page->next();
      if (!message) {
        state.SkipWithError("no answer from the host");
        return;
      }
      if ((*message)["type"] == "written" && (*message)["seq"] == i + 1) break;
      if ((*message)["type"] != "tabState") {
        state.SkipWithError("the host did not write the change");
        return;
      }
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(r.texts[0].size()));
}

// The same bytes through a temporary file beside the document, flushed and renamed over it.
void BM_RawWriteFsyncRename(benchmark::State& state) {
  Road& r = road();
  const std::string temp = r.dir.file(".notes.md.raw");
  std::size_t next = 0;
  for (auto _ : state) {
    const std::string& bytes = r.texts[next++ % 2];
    auto fd = tv::sys::open(temp, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    (void)tv::sys::write_all(fd->get(), bytes);
    (void)tv::sys::fsync(fd->get());
    (void)tv::sys::close(std::move(*fd));
    (void)tv::sys::rename(temp, r.path);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(r.texts[0].size()));
}

// The same with the folder flushed after the rename, as a document's durable replace does: the
// least the road itself can cost on this disk.
void BM_RawWriteFsyncRenameFolderFsync(benchmark::State& state) {
  Road& r = road();
  const std::string temp = r.dir.file(".notes.md.raw");
  std::size_t next = 0;
  for (auto _ : state) {
    const std::string& bytes = r.texts[next++ % 2];
    auto fd = tv::sys::open(temp, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    (void)tv::sys::write_all(fd->get(), bytes);
    (void)tv::sys::fsync(fd->get());
    (void)tv::sys::close(std::move(*fd));
    (void)tv::sys::rename(temp, r.path);
    (void)tv::sys::fsync_dir(r.dir.path());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(r.texts[0].size()));
}

// Two parts of the road on their own, to see where its time goes: reading the message's JSON
// text, and the write of the document (the read that compares, the encoding, the replace).
void BM_ReadChangedMessage(benchmark::State& state) {
  Road& r = road();
  for (auto _ : state) benchmark::DoNotOptimize(tv::parse_json(r.messages[0]));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(r.texts[0].size()));
}

void BM_WriteDocumentEdit(benchmark::State& state) {
  Road& r = road();
  std::size_t next = 0;
  for (auto _ : state) {
    const tv::WriteJob job{.format = {},
                           .path = r.path,
                           .text = r.texts[next++ % 2],
                           .written_text = r.texts[0],
                           .disk_text = r.texts[1],
                           .kind = tv::WriteKind::Edit};
    if (!tv::write_document_file(job).as<tv::WriteOutcome::Written>()) state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(r.texts[0].size()));
}

BENCHMARK(BM_ChangedToWritten)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawWriteFsyncRename)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawWriteFsyncRenameFolderFsync)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadChangedMessage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteDocumentEdit)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
