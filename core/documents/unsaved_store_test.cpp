/*
 * Checks the store through real files: each test takes a fresh temporary folder where it needs
 * one, calls the public functions, then inspects bytes, permissions and folder listings. The two
 * builders at the top give a copy with no optional fields and one with all of them set. Comparing
 * a whole folder listing also proves that no temporary file stayed behind. Two tests work in child
 * processes, one to run writes and clean-ups at the same time, the other to fill a small disk, and
 * report back through the exit status.
 */
#include "core/documents/unsaved_store.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include <fmt/format.h>

#include "core/base/sys_path.h"
#include "core/testing/child_process.h"
#include "core/testing/files.h"
#include "core/testing/temp_dir.h"

namespace tv {
namespace {

using tv::testing::write_file;
using tv::testing::read_file;
using tv::testing::names_in;

using tv::testing::TempDir;

// Masks off the file type, so the result compares directly with values such as 0600; set-id and
// sticky bits stay in. If stat fails, the zeroed struct gives 0 and the test is already marked as
// failed.
mode_t mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// The text holds a quote, a line feed and a non-ASCII letter, so that each copy made from it
// exercises JSON escaping and UTF-8 output. The optional fields stay unset.
UnsavedDoc untitled(std::string key) {
  return UnsavedDoc{.key = std::move(key), .name = "Untitled 2", .mode = "markdown", .text = "line \"one\"\n\u00E4"};
}

UnsavedDoc kept_file_copy() {
  return UnsavedDoc{.key = "k1",
                    .name = "notes.md",
                    .mode = "plain",
                    .text = "mine",
                    .recovered_from = "/home/u/notes.md",
                    .base = "theirs",
                    .cause = UnsavedCause::ChangedOnDisk};
}

TEST(UnsavedStore, RefusesBadKeysBeforeTouchingAnything) {
  TempDir dir;
  const std::string folder = dir.file("data/unsaved");
  // Each key breaks the rule in its own way: empty, one character over the limit of 64, upper
  // case, a hyphen, a dot, a path, a non-ASCII letter.
  for (const std::string& key :
       std::vector<std::string>{"", std::string(65, 'a'), "Abc", "a-b", "a.b", "../x", "\u00E4"}) {
    UnsavedDoc doc = untitled(key);
    auto stored = store_unsaved(folder, doc);
    ASSERT_FALSE(stored) << key;
    EXPECT_EQ(format_os_error(stored.error()), "bad key");
    // Looks for the parent rather than the store folder, because store_unsaved makes missing
    // ancestors first; even a stray "data" would show that work began before the key was checked.
    EXPECT_FALSE(std::filesystem::exists(dir.file("data"))) << key;
  }
  // 64 characters is the longest key allowed. This write also creates the folder that Abc.json is
  // put into below.
  EXPECT_TRUE(store_unsaved(folder, untitled(std::string(64, '0'))));

  // Nothing that breaks the key rule is ever deleted: such a name did not come from the store.
  write_file(folder + "/Abc.json", "{}");
  // A refused key counts as success, so the result alone proves nothing; the file still being
  // there does.
  EXPECT_TRUE(remove_unsaved(folder, "Abc"));
  EXPECT_TRUE(std::filesystem::exists(folder + "/Abc.json"));
}

TEST(UnsavedStore, WritesCompactCopiesWithOnlyTheMembersThatAreSet) {
  TempDir dir;
  const std::string folder = dir.file("unsaved");
  ASSERT_TRUE(store_unsaved(folder, untitled("u1")));
  EXPECT_EQ(read_file(folder + "/u1.json"), R"({"name":"Untitled 2","mode":"markdown","text":"line \"one\"\n)"
                                      "\u00E4\"}");
  ASSERT_TRUE(store_unsaved(folder, kept_file_copy()));
  EXPECT_EQ(read_file(folder + "/k1.json"),
            R"({"name":"notes.md","mode":"plain","text":"mine","recoveredFrom":"/home/u/notes.md",)"
            R"("base":"theirs","cause":"changedOnDisk"})");
  EXPECT_EQ(names_in(folder), (std::vector<std::string>{"k1.json", "u1.json"}));

  for (const auto& doc : {untitled("u1"), kept_file_copy()}) {
    // An unreadable file becomes empty bytes, which the reader refuses, so the assertion below
    // reports it with a message.
    auto read = read_unsaved_doc(read_file(unsaved_file_path(folder, doc.key)).value_or(""));
    ASSERT_TRUE(read) << read.error();
    // The key is not part of the JSON, so a copy read back has an empty one and the expected value
    // must drop it too.
    UnsavedDoc expected = doc;
    expected.key.clear();
    EXPECT_EQ(*read, expected);
  }
}

TEST(UnsavedStore, KeepsTheFolderPrivateAndTheCopiesOwnerOnly) {
  TempDir dir;
  const std::string folder = dir.file("a/b/unsaved");
  ASSERT_TRUE(store_unsaved(folder, untitled("x")));
  EXPECT_EQ(mode_of(folder), 0700U);
  EXPECT_EQ(mode_of(folder + "/x.json"), 0600U);

  const std::string open_folder = dir.file("open");
  ASSERT_EQ(::mkdir(open_folder.c_str(), 0777), 0);
  // mkdir's mode is reduced by the process's umask (0777 under 022 becomes 0755), so chmod is
  // needed to start from a folder that is really open.
  ASSERT_EQ(::chmod(open_folder.c_str(), 0777), 0);
  // With no umask, the 0600 checked below must come from the store itself. The mask is
  // process-wide and is put back before the ASSERT, which would otherwise leave the test early and
  // pass the changed mask on to later tests.
  const mode_t previous = ::umask(0);
  const auto stored = store_unsaved(open_folder, untitled("y"));
  ::umask(previous);
  ASSERT_TRUE(stored);
  EXPECT_EQ(mode_of(open_folder), 0700U);
  EXPECT_EQ(mode_of(open_folder + "/y.json"), 0600U);
}

TEST(UnsavedStore, ReplacesACopyWholeAndNeverWritesThroughAPlantedTemporaryName) {
  TempDir dir;
  const std::string folder = dir.file("unsaved");
  ASSERT_TRUE(store_unsaved(folder, untitled("k")));
  // The link made below sits at the name that the next write uses for its temporary file. Opening
  // that name in place would follow the link and overwrite this file.
  const std::string victim = dir.file("victim");
  write_file(victim, "keep me");
  std::filesystem::create_symlink(victim, folder + "/k.tmp");
  UnsavedDoc doc = untitled("k");
  doc.text = "second";
  ASSERT_TRUE(store_unsaved(folder, doc));
  EXPECT_EQ(read_file(victim), "keep me");
  EXPECT_EQ(read_unsaved_doc(read_file(folder + "/k.json").value_or(""))->text, "second");
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"k.json"});
}

// A second window of the same data folder (one that started without the control channel)
// removes the store's interrupted writes when it starts, while this one writes copies: it must
// never take the temporary file of a write in progress.
TEST(UnsavedStore, ACleanUpInAnotherProcessNeverTakesAWriteInProgress) {
  TempDir dir;
  const std::string folder = dir.file("unsaved");
  ASSERT_TRUE(store_unsaved(folder, untitled("k0")));
  const pid_t writer = testing::start_child([&] {
    // The 300 writes cycle through four keys, 75 each, so most of them replace an existing copy.
    // Had a clean-up taken a temporary file before its rename, the rename would fail and the child
    // would exit with 1.
    for (int i = 0; i < 300; ++i) {
      if (!store_unsaved(folder, untitled(fmt::format("k{}", i % 4)))) return 1;
    }
    return 0;
  });
  ASSERT_GT(writer, 0);
  // With WNOHANG, waitpid returns 0 while the writer is still running, so the loop below keeps
  // cleaning up until the child ends and its status is filled in.
  int status = 0;
  while (::waitpid(writer, &status, WNOHANG) == 0) remove_interrupted_writes(folder);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a write failed";
  EXPECT_EQ(names_in(folder), (std::vector<std::string>{"k0.json", "k1.json", "k2.json", "k3.json"}));
}

TEST(UnsavedStore, RemovesInterruptedWritesOnly) {
  TempDir dir;
  const std::string folder = dir.file("unsaved");
  ASSERT_TRUE(store_unsaved(folder, untitled("k")));
  write_file(folder + "/k.tmp", "half a copy");
  // No copy named "other" exists: the extension alone decides what is removed, which is also why
  // notes.txt stays.
  write_file(folder + "/other.tmp", "half a copy");
  write_file(folder + "/notes.txt", "not the store's");
  remove_interrupted_writes(folder);
  EXPECT_EQ(names_in(folder), (std::vector<std::string>{"k.json", "notes.txt"}));
  // A missing folder gives an empty listing through the error code instead of an exception, so the
  // call returns before it takes the lock.
  remove_interrupted_writes(dir.file("missing"));
}

// A full disk, made for real: a small tmpfs in a child's own mount namespace.
TEST(UnsavedStore, ACopyThatDoesNotFitLeavesNothingTakingTheSpace) {
  TempDir dir;
  const int status = testing::run_in_child([&] {
    if (!testing::mount_small_tmpfs(dir.path(), "256k")) return testing::child_cannot;
    const std::string folder = dir.file("unsaved");
    // The return values 10, 11 and 12 tell the parent which step failed, since a failed
    // expectation inside the child would not be recorded in the parent's test run.
    if (!store_unsaved(folder, untitled("small"))) return 10;
    UnsavedDoc large = untitled("large");
    // A million bytes cannot fit in 256k (262,144 bytes), while the small copy before it does.
    large.text.assign(1'000'000, 'x');
    const auto stored = store_unsaved(folder, large);
    if (stored || !stored.error().is(ENOSPC)) return 11;
    if (names_in(folder) != std::vector<std::string>{"small.json"}) return 12;
    return 0;
  });
  if (status == testing::child_cannot) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(status, 0) << "step that failed in the child";
}

TEST(UnsavedStore, FailsWhenTheFolderCannotBeMade) {
  TempDir dir;
  // A regular file stands where the store's parent folder should be, so nothing can be created
  // beneath it.
  write_file(dir.file("file"), "");
  auto stored = store_unsaved(dir.file("file/unsaved"), untitled("k"));
  ASSERT_FALSE(stored);
  EXPECT_TRUE(stored.error().os_code());
}

TEST(UnsavedStore, ReadsOnlyWholeCopies) {
  struct Case {
    std::string bytes;
    bool readable;
  };
  // Accepted: unknown members, any member order, null for an optional field, the array form and
  // surrounding white space. Refused: a missing or mistyped field, an unknown cause, a repeated
  // member, anything after the value (even behind a NUL byte), cut-off text, a byte order mark and
  // an array of five.
  const Case cases[] = {
      {R"({"name":"n","mode":"plain","text":"t","extra":[1,{"deep":true}]})", true},
      {R"({"text":"t","mode":"plain","name":"n","recoveredFrom":null,"base":null,"cause":null})", true},
      {R"({"name":"n","mode":"plain","text":"t","cause":"fileDeleted"})", true},
      {R"(["n","plain","t","/p","b","writeFailed"])", true},
      {" {\"name\":\"n\",\"mode\":\"plain\",\"text\":\"t\"}\n", true},
      {R"({"name":"n","mode":"plain"})", false},
      {R"({"name":"n","mode":"plain","text":"t","cause":"lost"})", false},
      {R"({"name":"n","mode":"plain","text":"t","cause":1})", false},
      {R"({"name":"n","mode":"plain","text":null})", false},
      {R"({"name":1,"mode":"plain","text":"t"})", false},
      {R"({"name":"n","mode":"plain","text":"t","base":5})", false},
      {R"({"name":"n","mode":"plain","text":"t","text":"u"})", false},
      {R"({"name":"n","mode":"plain","text":"t"}{})", false},
      {std::string(R"({"name":"n","mode":"plain","text":"t"})") + '\0' + "garbage", false},
      {R"({"name":"n","mode":"plain","text":"t)", false},
      {"\xEF\xBB\xBF{\"name\":\"n\",\"mode\":\"plain\",\"text\":\"t\"}", false},
      {R"(["n","plain","t",null,null])", false},
      {R"("n")", false},
      {"", false},
  };
  for (const auto& c : cases) {
    auto read = read_unsaved_doc(c.bytes);
    EXPECT_EQ(read.has_value(), c.readable) << c.bytes << (read ? "" : " -> " + read.error());
  }
  // The table above checks just readability; this confirms that each array position lands in its
  // own field.
  const auto array_form = read_unsaved_doc(R"(["n","plain","t","/p","b","writeFailed"])");
  ASSERT_TRUE(array_form);
  EXPECT_EQ(*array_form, (UnsavedDoc{.name = "n",
                                     .mode = "plain",
                                     .text = "t",
                                     .recovered_from = "/p",
                                     .base = "b",
                                     .cause = UnsavedCause::WriteFailed}));
}

TEST(UnsavedStore, RemovesCopiesAndCountsAMissingOneAsRemoved) {
  TempDir dir;
  const std::string folder = dir.file("unsaved");
  ASSERT_TRUE(store_unsaved(folder, untitled("k")));
  EXPECT_TRUE(remove_unsaved(folder, "k"));
  EXPECT_FALSE(std::filesystem::exists(folder + "/k.json"));
  EXPECT_TRUE(remove_unsaved(folder, "k"));
  EXPECT_TRUE(remove_unsaved(dir.file("missing"), "k"));
  // Here the path runs through a regular file, which gives ENOTDIR. Only ENOENT is treated as
  // already removed, so this error must reach the caller.
  write_file(dir.file("file"), "");
  auto removed = remove_unsaved(dir.file("file"), "k");
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().os_code(), ENOTDIR);
}

TEST(UnsavedStore, NewKeysAreTimeThenCounter) {
  const std::string first = new_unsaved_key();
  const std::string second = new_unsaved_key();
  for (const auto& key : {first, second}) {
    ASSERT_EQ(key.size(), 36U);
    EXPECT_TRUE(is_unsaved_key(key));
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
  }
  const auto now =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // A 64-bit time fills at most 16 hexadecimal digits, so the first 16 of the 32 are zeros and the
  // value sits in the second half.
  const auto time = std::stoull(first.substr(16, 16), nullptr, 16);
  EXPECT_EQ(first.substr(0, 16), std::string(16, '0'));
  EXPECT_LE(time, static_cast<std::uint64_t>(now));
  EXPECT_GT(time + 60'000'000'000ULL, static_cast<std::uint64_t>(now));
  // The counter keeps keys of the same nanosecond apart.
  const auto count = [](const std::string& key) { return std::stoul(key.substr(32), nullptr, 16); };
  // The modulo covers the wrap of the 16-bit counter: after ffff comes 0000.
  EXPECT_EQ(count(second), (count(first) + 1) % 0x10000);
  EXPECT_EQ(unsaved_file_path("/d/unsaved", "k"), "/d/unsaved/k.json");
}

TEST(UnsavedStore, DetachedCopiesLoseTheirBaseAndCause) {
  EXPECT_EQ(detach_unsaved_doc(kept_file_copy(), "recovered_notes.md"),
            (UnsavedDoc{.key = "k1",
                        .name = "recovered_notes.md",
                        .mode = "plain",
                        .text = "mine",
                        .recovered_from = "/home/u/notes.md"}));
}

TEST(PendingUpdate, BothFilesGoThroughOneTemporaryFileThatIsNeverWrittenThrough) {
  TempDir dir;
  const std::string victim = dir.file("victim");
  write_file(victim, "keep me");
  std::filesystem::create_symlink(victim, dir.file("pending.tmp"));
  ASSERT_TRUE(write_file_atomic(dir.file("pending.json"), "{\"version\":\"1\"}"));
  // The explicit length keeps the leading NUL; built from the bare literal, the string would be
  // empty.
  ASSERT_TRUE(write_file_atomic(dir.file("pending.bin"), std::string("\0\1\2", 3)));
  EXPECT_EQ(read_file(victim), "keep me");
  EXPECT_EQ(read_file(dir.file("pending.json")), "{\"version\":\"1\"}");
  EXPECT_EQ(read_file(dir.file("pending.bin")), std::string("\0\1\2", 3));
  // The rename carries over the permissions of the temporary file.
  EXPECT_EQ(mode_of(dir.file("pending.bin")), 0600U);
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"pending.bin", "pending.json", "victim"}));

  write_file(dir.file("pending.tmp"), "stale");
  remove_pending_update(dir.path());
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"victim"});
  // Nothing is left to delete here, and the next call has no folder at all; both just have to
  // return quietly.
  remove_pending_update(dir.path());
  remove_pending_update(dir.file("missing"));
  // Unlike store_unsaved, this write does not create a missing folder, so it fails.
  EXPECT_FALSE(write_file_atomic(dir.file("missing/pending.json"), "x"));
}

}  // namespace
}  // namespace tv
