// Reading and writing a 50 MiB UTF-16 document, against a plain read and write of the same bytes:
// what decoding, line-ending handling, the conflict-free durable write road cost on top of I/O.

#include <benchmark/benchmark.h>
#include <fcntl.h>

#include <string>

#include "core/base/sys_path.h"
#include "core/documents/document_file.h"
#include "core/testing/temp_dir.h"

namespace {

using tv::TextEncoding;
using tv::TextFormat;

constexpr TextFormat utf16le{.encoding = TextEncoding::Utf16Le, .bom = true, .crlf = true};

// Mostly ASCII prose with a few accented letters and an emoji per line, CR LF line endings:
// a realistic mix for the converter, just under the size limit.
std::string document_bytes() {
  const std::string line = "Grüße aus Köln – a line of notes with some text 😀 in it, and more words here.\n";
  std::string text;
  while (text.size() * 2 < tv::max_document_bytes - line.size() * 4) text += line;
  tv::WriteJob job{.format = utf16le, .path = "", .text = text, .kind = tv::WriteKind::ToPath};
  tv::testing::TempDir dir;
  job.path = dir.file("seed.txt");
  (void)tv::write_document_file(job);
  auto fd = tv::sys::open(job.path, O_RDONLY);
  return tv::sys::read_all(fd->get()).value();
}

struct Fixture {
  tv::testing::TempDir dir;
  std::string path = dir.file("doc.txt");
  std::string bytes = document_bytes();
  Fixture() {
    auto fd = tv::sys::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    (void)tv::sys::write_all(fd->get(), bytes);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_ReadUtf16Document(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    auto read = tv::read_document_file(f.path);
    if (!read) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(read);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.bytes.size()));
}

void BM_PlainRead(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    auto fd = tv::sys::open(f.path, O_RDONLY);
    auto bytes = tv::sys::read_all(fd->get());
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.bytes.size()));
}

void BM_WriteUtf16Document(benchmark::State& state) {
  auto& f = fixture();
  const auto text = tv::read_document_file(f.path).value().text;
  const tv::WriteJob job{.format = utf16le, .path = f.path, .text = text, .kind = tv::WriteKind::ToPath};
  for (auto _ : state) {
    auto outcome = tv::write_document_file(job);
    if (!outcome.as<tv::WriteOutcome::Written>()) state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.bytes.size()));
}

// The same bytes written and flushed to the disk, without encoding, temporary file or rename.
void BM_PlainWrite(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    auto fd = tv::sys::open(f.path, O_WRONLY | O_TRUNC);
    (void)tv::sys::write_all(fd->get(), f.bytes);
    (void)tv::sys::fsync(fd->get());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.bytes.size()));
}

BENCHMARK(BM_ReadUtf16Document)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteUtf16Document)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond);

}  // namespace
