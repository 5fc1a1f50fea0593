/*
 * Runs document reads and writes against real files in temporary folders and judges them by what
 * is left on disk. The usual course is to write raw bytes, read them into text and format, write
 * both back, and compare bytes, size and folder listing. Inodes tell the two write roads apart: a
 * changed inode means the file was replaced, the same one that it was rewritten in place. The
 * captured log shows whether the fallback from one to the other was taken. Injected faults, the
 * temporary-name counter and the interface language live outside the test objects, so a test that
 * touches them relies on nothing else using them at the same moment.
 */
#include "core/documents/document_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <random>

#include "core/base/sys_path.h"
#include "core/i18n/translations.h"
#include "core/testing/capture_logger.h"
#include "core/testing/files.h"
#include "core/testing/temp_dir.h"

namespace tv {
namespace {

using tv::testing::names_in;
using tv::testing::read_file;
using tv::testing::write_file;

using namespace std::string_literals;
using tv::testing::TempDir;

// Uses lstat, so a symbolic link is reported as itself and not as its target; the symbolic link
// test depends on that. A failure is recorded but does not stop the test, and the caller then gets
// the zeroed structure.
struct stat stat_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// The default kind skips the comparison with the file on disk, so the write goes ahead whatever
// the file holds. What the tab last read or wrote stays unset here; tests of Save and Edit fill it
// in themselves.
WriteJob job_for(const std::string& path, std::string text, TextFormat format = {},
                 WriteKind kind = WriteKind::ToPath) {
  return WriteJob{.format = format, .path = path, .text = std::move(text), .kind = kind};
}

// The formats shared by the cases, all with line feeds and no table. Both UTF-16 forms carry a
// mark because reading recognises UTF-16 by its mark alone; the legacy form has none and is what
// remains when the bytes are not valid UTF-8.
constexpr TextFormat utf8{};
constexpr TextFormat utf8_bom{.encoding = TextEncoding::Utf8, .bom = true};
constexpr TextFormat utf16le{.encoding = TextEncoding::Utf16Le, .bom = true};
constexpr TextFormat utf16be{.encoding = TextEncoding::Utf16Be, .bom = true};
constexpr TextFormat legacy{.encoding = TextEncoding::Legacy};

// Checks both directions with one table: the bytes must give the expected format and text, and
// that format and text must give the same bytes again.
TEST(DocumentFile, FilesRoundTripByteForByte) {
  struct Case {
    std::string name;
    std::string bytes;
    TextFormat format;
    std::string text;
  };
  // Literals with zero bytes need the `s` suffix, or they would end at the first zero. The marks
  // stand in literals of their own because a hex escape takes every hex digit that follows, so an
  // `a` right after `\xFE` would become part of it. The bytes 3D D8 00 DE are the little-endian
  // surrogates D83D DE00, which make U+1F600. In the windows-1252 case 0x81 and 0x8D, which have
  // no printable character, must survive as U+0081 and U+008D.
  const Case cases[] = {
      {"empty", "", utf8, ""},
      {"utf8", "a\n\u00E4\n", utf8, "a\n\u00E4\n"},
      {"utf8 with mark", "\xEF\xBB\xBF\u00E4\U0001F600", utf8_bom, "\u00E4\U0001F600"},
      {"utf8 mark only", "\xEF\xBB\xBF", utf8_bom, ""},
      {"utf16le",
       "\xFF\xFE"
       "a\0\n\0\x3D\xD8\x00\xDE"s,
       utf16le, "a\n\U0001F600"},
      {"utf16be",
       "\xFE\xFF"
       "\0a\0\n\0\xE4"s,
       utf16be, "a\n\u00E4"},
      {"utf16le mark only", "\xFF\xFE", utf16le, ""},
      {"utf16 zero unit",
       "\xFF\xFE"
       "a\0\0\0"s,
       utf16le, "a\0"s},
      {"utf16 crlf",
       "\xFF\xFE"
       "a\0\r\0\n\0"s,
       TextFormat{TextEncoding::Utf16Le, true, true}, "a\n"},
      {"windows-1252", "caf\xE9 \x80 \x81\x8D\n", legacy, "caf\u00E9 \u20AC \u0081\u008D\n"},
      {"crlf", "a\r\nb\r\n", TextFormat{.crlf = true}, "a\nb\n"},
      {"crlf majority", "a\r\nb\r\nc", TextFormat{.crlf = true}, "a\nb\nc"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("doc.txt");
    write_file(path, c.bytes);
    auto read = read_document_file(path);
    ASSERT_TRUE(read) << read.error().display();
    EXPECT_EQ(read->format, c.format);
    EXPECT_EQ(read->text, c.text);

    // With the file gone, the write has only the text and the format to work from, so no old byte
    // can make the comparison pass.
    std::filesystem::remove(path);
    const auto outcome = write_document_file(job_for(path, read->text, read->format));
    const auto* written = outcome.as<WriteOutcome::Written>();
    ASSERT_TRUE(written);
    EXPECT_EQ(written->format, c.format);
    EXPECT_EQ(written->size, c.bytes.size());
    EXPECT_EQ(read_file(path), c.bytes);
  }
}

// Mixed files do not come back byte for byte: the majority decides one ending, and the write
// applies it to every line.
TEST(DocumentFile, LineEndingsAreDecidedByMajorityAndRestoredOnWrite) {
  struct Case {
    std::string bytes;
    bool crlf;
    std::string text;
    std::string written;
  };
  // The first case has two CR LF against one line feed, so the third line gains a CR on writing.
  // One against one is a tie and keeps line feeds. A lone CR counts for neither side: in the
  // fourth case the single CR LF wins by one to nil, and the lone CR becomes a line feed in the
  // text and CR LF in the file.
  const Case cases[] = {
      {"a\r\nb\r\nc\n", true, "a\nb\nc\n", "a\r\nb\r\nc\r\n"},
      {"a\r\nb\n", false, "a\nb\n", "a\nb\n"},
      {"a\rb\r", false, "a\nb\n", "a\nb\n"},
      {"a\r\nb\rc", true, "a\nb\nc", "a\r\nb\r\nc"},
      {"no line feed\r", false, "no line feed\n", "no line feed\n"},
  };
  TempDir dir;
  const std::string path = dir.file("lines.txt");
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    write_file(path, c.bytes);
    auto read = read_document_file(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->format.crlf, c.crlf);
    EXPECT_EQ(read->text, c.text);
    ASSERT_TRUE(write_document_file(job_for(path, read->text, read->format)).as<WriteOutcome::Written>());
    EXPECT_EQ(read_file(path), c.written);
  }
}

// Covers the result and also the promise that a text without CR keeps its buffer.
TEST(DocumentFile, NormalizesLineEndingsWithoutCopyingATextWithoutCarriageReturns) {
  EXPECT_EQ(normalize_line_endings("a\r\nb\rc"), "a\nb\nc");
  // Against a plain model, over random mixes of the three characters that matter.
  const auto model = [](const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '\r') {
        out.push_back(text[i]);
      } else {
        out.push_back('\n');
        // Skips the line feed of a CR LF pair, since the pair has already given its one line feed.
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      }
    }
    return out;
  };
  // The fixed seed makes each run try the same texts, so a failure can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    std::string text(random() % 24, 'a');
    // The index runs from 0 to 3 and so never picks the literal's terminating zero. With lengths
    // of 0 to 23, CR at the very end, runs of CR and empty texts all come up.
    for (char& ch : text) ch = "ab\r\n"[random() % 4];
    ASSERT_EQ(normalize_line_endings(text), model(text)) << ::testing::PrintToString(text);
  }
  // Long enough to live on the heap. A short string is stored inside the string object itself, so
  // its address would change on a move even though nothing was done to the text.
  std::string plain(1000, 'x');
  const char* data = plain.data();
  const std::string same = normalize_line_endings(std::move(plain));
  EXPECT_EQ(same.data(), data);
}

TEST(DocumentFile, RefusesWhatIsNotTextAndKeepsNoPartialText) {
  struct Case {
    std::string name;
    std::string bytes;
  };
  // A mark commits the reader to its encoding: `caf\xE9` alone would be read as windows-1252, but
  // after a UTF-8 mark it is refused. The odd UTF-16 case leaves half a code unit after `a`. The
  // surrogate cases hold D83D followed by an ordinary `a`, and DE00 with nothing before it.
  const Case cases[] = {
      {"invalid utf8 after its mark",
       "\xEF\xBB\xBF"
       "caf\xE9"},
      {"zero byte after a utf8 mark",
       "\xEF\xBB\xBF"
       "a\0b"s},
      {"zero byte in utf8", "a\0b"s},
      {"zero byte in windows-1252", "caf\xE9\0"s},
      {"odd utf16 byte",
       "\xFF\xFE"
       "a\0b"s},
      {"unpaired high surrogate",
       "\xFF\xFE"
       "\x3D\xD8"
       "a\0"s},
      {"unpaired low surrogate",
       "\xFE\xFF"
       "\xDE\x00"s},
  };
  TempDir dir;
  const std::string path = dir.file("f.txt");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(path, c.bytes);
    auto read = read_document_file(path);
    ASSERT_FALSE(read);
    // A refusal has no system error code; callers recognise it by the detail it carries, which the
    // next check extracts.
    EXPECT_EQ(read.error().os_code(), std::nullopt);
    EXPECT_EQ(refused_of(read.error()), (Refused{.too_large = false, .name = "f.txt", .size_mb = std::nullopt}));
    EXPECT_EQ(format_os_error(read.error()),
              "f.txt is not a text file that Tessaravine can read, so it stays unchanged.");
  }
}

TEST(DocumentFile, RefusesFifosAndFoldersWithoutBlocking) {
  TempDir dir;
  const std::string fifo = dir.file("pipe.md");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Without a writer, a blocking open of the FIFO would never return.
  auto read = read_document_file(fifo);
  ASSERT_FALSE(read);
  EXPECT_EQ(refused_of(read.error()), (Refused{.too_large = false, .name = "pipe.md", .size_mb = std::nullopt}));

  // Opening a folder for reading succeeds on Linux, so this refusal comes from the file type found
  // afterwards and not from a failed open.
  auto folder = read_document_file(dir.path() + "/");
  ASSERT_FALSE(folder);
  ASSERT_TRUE(refused_of(folder.error()));
  EXPECT_FALSE(refused_of(folder.error())->too_large);
}

// A write onto a FIFO or a device node would put a regular file in its place (the replace
// road) or feed it the text; neither is a document, so the write is refused and the node stays.
TEST(DocumentFile, RefusesToWriteOntoAFifoOrADeviceNode) {
  TempDir dir;
  struct Case {
    std::string name;
    std::function<bool(const std::string&)> make;
    mode_t type;
  };
  // Holds the read end open while the second case runs. With a reader present, a non-blocking open
  // for writing succeeds, so the refusal cannot rest on that open failing as it does for a FIFO
  // nobody reads.
  UniqueFd reader;
  const Case cases[] = {
      {"a FIFO nobody reads", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; }, S_IFIFO},
      {"a FIFO that is read",
       [&](const std::string& p) {
         if (::mkfifo(p.c_str(), 0600) != 0) return false;
         auto fd = sys::open(p, O_RDONLY | O_NONBLOCK);
         if (fd) reader = std::move(*fd);
         return reader.valid();
       },
       S_IFIFO},
      // The null device's numbers; where device nodes cannot be made the case is left out.
      {"a device node", [](const std::string& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
       S_IFCHR},
  };
  // Must stay empty: the refusal comes before the replace road, whose failure would log a warning.
  tv::testing::CaptureLogger logger;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("node.md");
    std::filesystem::remove(path);
    if (!c.make(path)) continue;
    // Neither kind looks at the disk before writing, so the refusal has to come from the write
    // step itself.
    for (const WriteKind kind : {WriteKind::ToPath, WriteKind::Rewrite}) {
      const auto outcome = write_document_file(job_for(path, "text", utf8, kind));
      const auto* failed = outcome.as<WriteOutcome::Failed>();
      ASSERT_TRUE(failed);
      EXPECT_EQ(refused_of(failed->error), (Refused{.too_large = false, .name = "node.md", .size_mb = std::nullopt}));
      EXPECT_EQ(stat_of(path).st_mode & S_IFMT, c.type);
    }
    // The node alone is left, so no temporary file was made beside it or forgotten.
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"node.md"});
    if (reader) {
      char byte = 0;
      // On an empty FIFO a non-blocking read gives 0 only when no writer has it open; leftover
      // text would give 1, and a writer still open would give -1.
      EXPECT_EQ(::read(reader.get(), &byte, 1), 0) << "nothing was written into the FIFO";
      // Emptied so that the next case, which has no reader, skips this block.
      reader.reset();
    }
  }
  EXPECT_TRUE(logger.records().empty());
}

TEST(DocumentFile, RefusesAPathWithANulByte) {
  TempDir dir;
  write_file(dir.file("a"), "text");
  // A C call would stop at the NUL and reach the existing file `a`. The test therefore also checks
  // that `a` keeps its text and that no second file appears.
  const std::string path = dir.file("a") + "\0b"s;
  auto read = read_document_file(path);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().os_code(), EINVAL);
  const auto outcome = write_document_file(job_for(path, "new"));
  const auto* failed = outcome.as<WriteOutcome::Failed>();
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->error.os_code(), EINVAL);
  EXPECT_EQ(read_file(dir.file("a")), "text");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"a"});
}

TEST(DocumentFile, ReadsUpToTheLimitAndRefusesOneByteMore) {
  TempDir dir;
  // Sparse files: a UTF-16 mark followed by zero code units, which UTF-16 accepts as text.
  const auto sparse = [&](const std::string& name, off_t size) {
    const std::string path = dir.file(name);
    // The mark is all that is written; the truncate below extends the file with zeros that take no
    // disk space.
    write_file(path, "\xFF\xFE");
    EXPECT_EQ(::truncate(path.c_str(), size), 0);
    return path;
  };
  auto at_limit = read_document_file(sparse("limit.txt", 52'428'800));
  ASSERT_TRUE(at_limit) << at_limit.error().display();
  EXPECT_EQ(at_limit->format, utf16le);
  // Two bytes are the mark and each remaining pair is one U+0000, which takes one byte in UTF-8:
  // (52,428,800 - 2) / 2 = 26,214,399.
  EXPECT_EQ(at_limit->text.size(), (52'428'800U - 2) / 2);

  struct Case {
    off_t size;
    std::uint64_t mib;
  };
  // Sizes round up to whole MiB: 52,428,801 bytes is one byte over 50 MiB and is shown as 51,
  // while 104,857,600 is exactly 100 MiB and stays 100.
  for (const Case c : {Case{52'428'801, 51}, Case{104'857'600, 100}}) {
    auto read = read_document_file(sparse("big.txt", c.size));
    ASSERT_FALSE(read);
    EXPECT_EQ(refused_of(read.error()), (Refused{.too_large = true, .name = "big.txt", .size_mb = c.mib}));
    EXPECT_EQ(format_os_error(read.error()),
              fmt::format("big.txt is {}\u00A0MB. Tessaravine opens files up to 50\u00A0MB.", c.mib));
  }
}

TEST(DocumentFile, RefusalsBecomeControlErrorsWithTheirKeyArgumentsAndCode) {
  const auto large = control_error_from_io(refused_error({.too_large = true, .name = "big.md", .size_mb = 51}));
  EXPECT_EQ(large, (ControlError{.message = "big.md is 51\u00A0MB. Tessaravine opens files up to 50\u00A0MB.",
                                 .arguments = {{"name", "big.md"}, {"size", "51"}},
                                 .translation_key = "native.shell.x_is_y_mb",
                                 .code = ErrorCode::FileTooLarge}));
  const auto binary = control_error_from_io(refused_error({.too_large = false, .name = "a.bin"}));
  EXPECT_EQ(binary,
            (ControlError{.message = "a.bin is not a text file that Tessaravine can read, so it stays unchanged.",
                          .arguments = {{"name", "a.bin"}},
                          .translation_key = "native.shell.x_is_not_a_text_file",
                          .code = ErrorCode::FileNotText}));
  // An error without a refusal inside keeps its text alone, with no key, arguments or code.
  EXPECT_EQ(control_error_from_io(IoError::from_errno(EACCES)), ControlError{.message = "Permission denied"});

  // Agents and logs read English whatever the user's language; the page translates by the key.
  set_ui_language_german(true);
  const auto german = control_error_from_io(refused_error({.too_large = true, .name = "big.md", .size_mb = 51}));
  const auto german_text = control_error_text(german);
  // Switched back before the checks, so that a failing one cannot leave German on for later tests.
  set_ui_language_german(false);
  EXPECT_EQ(german.message, large.message);
  EXPECT_EQ(german_text, "big.md ist 51\u00A0MB gro\u00DF. Tessaravine \u00F6ffnet Dateien bis 50\u00A0MB.");
}

TEST(DocumentFile, RefusedHasADebugForm) {
  // Quotes inside the name are escaped with a backslash, so the end of the name stays
  // recognisable.
  EXPECT_EQ(debug_string(Refused{.too_large = true, .name = "a \"b\".md", .size_mb = 51}),
            R"(Refused { too_large: true, name: "a \"b\".md", size_mb: Some(51) })");
  EXPECT_EQ(debug_string(Refused{.too_large = false, .name = "c", .size_mb = std::nullopt}),
            R"(Refused { too_large: false, name: "c", size_mb: None })");
  EXPECT_FALSE(refused_of(IoError::from_errno(ENOENT)));
}

// The byte E9 followed by a line feed is not valid UTF-8, so the file is read as windows-1252, and
// that format is kept for the write although the new text no longer fits it.
TEST(DocumentFile, WritesCharactersOutsideWindows1252AsReferences) {
  TempDir dir;
  const std::string path = dir.file("old.txt");
  write_file(path, "caf\xE9\n");
  auto read = read_document_file(path);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->format, legacy);
  ASSERT_TRUE(
      write_document_file(job_for(path, read->text + "\u2192 \U0001F600\n", read->format)).as<WriteOutcome::Written>());
  // The references are decimal: U+2192 is 8594 and U+1F600 is 128512. The é still has its own byte
  // and is written as E9.
  EXPECT_EQ(read_file(path), "caf\xE9\n&#8594; &#128512;\n");
}

// The rename has to land on the file behind the link. Renaming over `link.md` would turn the link
// into a regular file and leave the real note with its old text.
TEST(DocumentFile, WritesThroughASymbolicLinkAndKeepsIt) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("real"));
  const std::string target = dir.file("real/note.md");
  const std::string link = dir.file("link.md");
  write_file(target, "old");
  // The link is relative, so it must be resolved against the folder that holds it and not against
  // the working directory.
  std::filesystem::create_symlink("real/note.md", link);
  ASSERT_TRUE(write_document_file(job_for(link, "new")).as<WriteOutcome::Written>());
  EXPECT_TRUE(S_ISLNK(stat_of(link).st_mode));
  EXPECT_EQ(std::filesystem::read_symlink(link), "real/note.md");
  EXPECT_EQ(read_file(target), "new");
  EXPECT_EQ(names_in(dir.file("real")), std::vector<std::string>{"note.md"});
}

TEST(DocumentFile, KeepsHardLinksModeAndOwner) {
  tv::testing::CaptureLogger logger;
  TempDir dir;
  const std::string path = dir.file("a.md");
  const std::string other = dir.file("b.md");
  // Longer than the new text on purpose: an in-place write that did not cut the file would leave
  // `newonger old text`.
  write_file(path, "a longer old text");
  ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
  const ino_t inode = stat_of(path).st_ino;
  ASSERT_TRUE(write_document_file(job_for(path, "new")).as<WriteOutcome::Written>());
  EXPECT_EQ(stat_of(path).st_ino, inode);
  EXPECT_EQ(stat_of(path).st_nlink, 2U);
  EXPECT_EQ(read_file(other), "new");
  // For a file with several links, writing in place is the intended road and not a fallback, so
  // nothing is logged.
  EXPECT_TRUE(logger.records().empty());

  const std::string single = dir.file("single.md");
  write_file(single, "old");
  // Differs from the 0600 that the temporary file is created with, so the mode is right only if it
  // was carried over before the rename.
  ASSERT_EQ(::chmod(single.c_str(), 0640), 0);
  // Giving a file to another owner generally needs root. Without it the owner checks are left out,
  // and the mode and text are still checked.
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(single.c_str(), 1234, 5678), 0);
  }
  const auto outcome = write_document_file(job_for(single, "new text"));
  ASSERT_TRUE(outcome.as<WriteOutcome::Written>());
  EXPECT_EQ(outcome.as<WriteOutcome::Written>()->size, 8U);
  const auto st = stat_of(single);
  EXPECT_EQ(st.st_mode & 07777, 0640U);
  if (root) {
    EXPECT_EQ(st.st_uid, 1234U);
    EXPECT_EQ(st.st_gid, 5678U);
  }
  EXPECT_EQ(read_file(single), "new text");
}

TEST(DocumentFile, AFailedRenameWritesInPlaceWithOneWarningAndNoTemporaryFile) {
  tv::testing::CaptureLogger logger;
  TempDir dir;
  const std::string path = dir.file("a.md");
  write_file(path, "old text that is longer");
  const ino_t inode = stat_of(path).st_ino;
  // The fault strikes once, after the temporary file is complete, so the road has to remove that
  // file as well as fall back. EXDEV does not mean a full disk, which is why writing in place is
  // still tried.
  tv::testing::fail_next_replace_step(tv::testing::ReplaceStep::Rename, EXDEV);
  ASSERT_TRUE(write_document_file(job_for(path, "new")).as<WriteOutcome::Written>());
  EXPECT_EQ(read_file(path), "new");
  // The same inode proves the fallback; a successful rename would have brought in the temporary
  // file's inode.
  EXPECT_EQ(stat_of(path).st_ino, inode);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"a.md"});
  const std::vector<tv::testing::CapturedRecord> expected = {
      {log::Level::Warn, "tessaravine_core::document_file",
       path + ": written in place, the replace failed: Invalid cross-device link (os error 18)"}};
  EXPECT_EQ(logger.records(), expected);
}

TEST(DocumentFile, ATakenTemporaryNameMovesOnToTheNextInsteadOfWritingInPlace) {
  tv::testing::CaptureLogger logger;
  TempDir dir;
  const std::string path = dir.file("a.md");
  write_file(path, "old");
  const ino_t inode = stat_of(path).st_ino;
  // Left behind by an earlier process that had our process id.
  const std::string stale = dir.file(fmt::format(".a.md.tv-{}-{}.tmp", ::getpid(), tv::testing::next_temp_number()));
  // Occupies the very name the next write will try first. The number was only looked at, not
  // taken, so no other write may come between here and the job below. The exclusive open then
  // fails with EEXIST and the next number is used.
  write_file(stale, "stale");
  ASSERT_TRUE(write_document_file(job_for(path, "new")).as<WriteOutcome::Written>());
  EXPECT_EQ(read_file(path), "new");
  EXPECT_NE(stat_of(path).st_ino, inode) << "replaced, not written in place";
  // The clean-up removes only a temporary file that this write created itself, so the stale one
  // must be left as it was.
  EXPECT_EQ(read_file(stale), "stale");
  EXPECT_TRUE(logger.records().empty());
}

// A full disk (or a used-up quota) while the temporary file is written fails the write at once:
// writing in place instead would only damage the old file.
TEST(DocumentFile, ADiskFullWhileReplacingFailsAndLeavesTheOldFileWhole) {
  tv::testing::CaptureLogger logger;
  TempDir dir;
  const std::string path = dir.file("a.md");
  for (const int code : {ENOSPC, EDQUOT}) {
    write_file(path, "old");
    // The fault comes when the temporary file already exists, so the listing below also proves its
    // removal. Both codes count as a full disk, which ends the write without the in-place attempt
    // and without its warning.
    tv::testing::fail_next_replace_step(tv::testing::ReplaceStep::TempWrite, code);
    const auto outcome = write_document_file(job_for(path, "new"));
    const auto* failed = outcome.as<WriteOutcome::Failed>();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->error.os_code(), code);
    EXPECT_EQ(read_file(path), "old");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"a.md"});
  }
  EXPECT_TRUE(logger.records().empty());
}

// The same on a real full disk: a small tmpfs in a mount namespace of a child process, so
// nothing stays mounted whatever happens. Exit status 0 is success, 77 means no namespace here.
TEST(DocumentFile, ARealFullDiskFailsBothRoadsAndLeavesTheOldFilesWhole) {
  TempDir dir;
  // The child reports through exit codes, because a failed expectation there would be recorded
  // only in its own copy of the test state. It leaves with `_exit`, which runs no destructors, so
  // the folder is not removed under the parent.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0) ::_exit(77);
    // Where `/` is a shared mount, a mount made in the new namespace would also appear in the
    // parent's; making everything private first keeps the tmpfs inside the child.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(77);
    // 256k is 262,144 bytes: room for the two old texts of 40,000 bytes each, but not for a new
    // one of 1,000,000. The second hard link takes no further data space.
    if (::mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=256k") != 0) ::_exit(77);
    const std::string path = dir.file("a.md");
    const std::string linked = dir.file("linked.md");
    const std::string old_text(40'000, 'o');
    write_file(path, old_text);
    write_file(linked, old_text);
    if (::link(linked.c_str(), dir.file("second.md").c_str()) != 0) ::_exit(10);
    const std::string huge(1'000'000, 'n');
    // The replace road: the temporary file does not fit.
    const auto replaced = write_document_file(job_for(path, huge));
    if (!replaced.as<WriteOutcome::Failed>() || !replaced.as<WriteOutcome::Failed>()->error.is(ENOSPC)) ::_exit(11);
    if (read_file(path) != old_text) ::_exit(12);
    // The in-place road (a hard-linked file): the space is reserved before a byte changes.
    const auto in_place = write_document_file(job_for(linked, huge));
    if (!in_place.as<WriteOutcome::Failed>()) ::_exit(13);
    // Compares the length too: if the reservation had enlarged the file and not been undone, zeros
    // would follow the old text.
    if (read_file(linked) != old_text) ::_exit(14);
    if (names_in(dir.path()) != std::vector<std::string>{"a.md", "linked.md", "second.md"}) ::_exit(15);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child ended by a signal has no exit status, so that is ruled out before the status is read.
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace here; the seam test covers the logic";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "step that failed in the child";
}

TEST(DocumentFile, AnEditOverAnOutsideChangeIsRefusedAndLeavesTheFileAlone) {
  TempDir dir;
  const std::string path = dir.file("a.md");
  write_file(path, "changed by another program\r\n");
  WriteJob job = job_for(path, "my edit", utf8, WriteKind::Edit);
  // Neither text matches the file, so its content counts as someone else's. The comparison uses
  // text with line feeds only; the format in the outcome still tells that the file has CR LF.
  job.written_text = "what I wrote";
  job.disk_text = "what I read";
  const auto outcome = write_document_file(job);
  const auto* changed = outcome.as<WriteOutcome::ChangedOnDisk>();
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->current, (DocumentRead{TextFormat{.crlf = true}, "changed by another program\n"}));
  EXPECT_EQ(read_file(path), "changed by another program\r\n");

  // Changed back to what this tab wrote: nobody else's text is lost, so the edit goes ahead.
  write_file(path, "what I wrote");
  EXPECT_TRUE(write_document_file(job).as<WriteOutcome::Written>());
  EXPECT_EQ(read_file(path), "my edit");
  // The job still names its original two texts, since a write does not update them. `my edit` on
  // disk would now count as an outside change, so the file is first put back to the text last
  // read.
  write_file(path, "what I read");
  job.text = "second edit";
  EXPECT_TRUE(write_document_file(job).as<WriteOutcome::Written>());
  EXPECT_EQ(read_file(path), "second edit");

  // A file that disappeared is written again.
  std::filesystem::remove(path);
  // A missing file gives a system error and not a refusal, and only a refusal holds an edit back.
  EXPECT_TRUE(write_document_file(job).as<WriteOutcome::Written>());
  EXPECT_EQ(read_file(path), "second edit");
}

TEST(DocumentFile, SavesOnlyWhatNeedsSaving) {
  TempDir dir;
  const std::string path = dir.file("a.md");
  write_file(path, "same");
  const auto before = stat_of(path);
  WriteJob save = job_for(path, "same", utf8, WriteKind::Save);
  // The job names no earlier text, so this outcome comes purely from the file already holding the
  // text to save.
  EXPECT_EQ(write_document_file(save), WriteOutcome{WriteOutcome::Unchanged{}});
  EXPECT_EQ(stat_of(path).st_ino, before.st_ino);

  save.text = "new";
  // Nobody else changed the file, but the job does not say what the tab read or wrote. A text it
  // cannot account for is treated as an outside change.
  const auto changed = write_document_file(save);
  ASSERT_TRUE(changed.as<WriteOutcome::ChangedOnDisk>());
  EXPECT_EQ(read_file(path), "same");
  save.disk_text = "same";
  EXPECT_TRUE(write_document_file(save).as<WriteOutcome::Written>());
  EXPECT_EQ(read_file(path), "new");

  // This kind looks only at whether the file exists. The text `newer` differs from the `new` on
  // disk and is still not written until the file is gone.
  WriteJob unchanged = job_for(path, "newer", utf8, WriteKind::SaveUnchanged);
  EXPECT_EQ(write_document_file(unchanged), WriteOutcome{WriteOutcome::Unchanged{}});
  EXPECT_EQ(read_file(path), "new");
  std::filesystem::remove(path);
  EXPECT_TRUE(write_document_file(unchanged).as<WriteOutcome::Written>());
  EXPECT_EQ(read_file(path), "newer");

  std::filesystem::remove(path);
  save.text = "saved again";
  EXPECT_TRUE(write_document_file(save).as<WriteOutcome::Written>());
  EXPECT_EQ(read_file(path), "saved again");
}

TEST(DocumentFile, AFileThatCannotBeReadIsOnlyWrittenWhenThisTabMadeItSo) {
  TempDir dir;
  const std::string path = dir.file("a.md");
  write_file(path, "binary\0data"s);
  WriteJob edit = job_for(path, "text", utf8, WriteKind::Edit);
  // A known earlier text does not help here: a file that is not text gives nothing to compare it
  // with.
  edit.written_text = "text before";
  const auto refused = write_document_file(edit);
  ASSERT_TRUE(refused.as<WriteOutcome::ReadRefused>());
  EXPECT_TRUE(refused_of(refused.as<WriteOutcome::ReadRefused>()->error));
  EXPECT_EQ(read_file(path), "binary\0data"s);

  // Over the limit: written only when the size is the one this tab's last write left.
  write_file(path, "a");
  // One byte over the limit. The content would not pass as text either, but the size is tested
  // first, so the refusal is the too-large one that a matching size can lift.
  ASSERT_EQ(::truncate(path.c_str(), 52'428'801), 0);
  edit.disk_size = 52'428'801;
  EXPECT_TRUE(write_document_file(edit).as<WriteOutcome::Written>());
  EXPECT_EQ(read_file(path), "text");
  // One byte more than the size the tab remembers is enough to show that something else changed
  // the file.
  ASSERT_EQ(::truncate(path.c_str(), 52'428'802), 0);
  edit.disk_size = 52'428'801;
  ASSERT_TRUE(write_document_file(edit).as<WriteOutcome::ReadRefused>());
  EXPECT_EQ(file_size(path), 52'428'802U);
  // Without a remembered size nothing shows that the tab itself made the file this large, so it is
  // left alone.
  edit.disk_size = std::nullopt;
  ASSERT_TRUE(write_document_file(edit).as<WriteOutcome::ReadRefused>());
}

TEST(DocumentFile, OnlyARefusalBlocksAWrite) {
  TempDir dir;
  const std::string path = dir.file("a.md");
  write_file(path, "x");
  const IoError too_large = refused_error({.too_large = true, .name = "a.md", .size_mb = 51});
  const IoError not_text = refused_error({.too_large = false, .name = "a.md"});
  EXPECT_FALSE(refused_read_blocks_write(std::nullopt, path, IoError::from_errno(ENOENT)));
  // The message is the same as that of a real refusal but the detail is absent, and the decision
  // goes by the detail and not by the words.
  EXPECT_FALSE(refused_read_blocks_write(std::nullopt, path, IoError::custom(not_text.text())));
  // The file is 1 byte long, so the size matches here; it makes no difference, as only a too-large
  // refusal can be lifted by it.
  EXPECT_TRUE(refused_read_blocks_write(1, path, not_text));
  EXPECT_TRUE(refused_read_blocks_write(std::nullopt, path, too_large));
  EXPECT_FALSE(refused_read_blocks_write(1, path, too_large));
  EXPECT_TRUE(refused_read_blocks_write(2, path, too_large));
  // A missing file has no size, which never equals the remembered 1, so the write stays blocked.
  EXPECT_TRUE(refused_read_blocks_write(1, dir.file("missing"), too_large));
}

}  // namespace
}  // namespace tv
