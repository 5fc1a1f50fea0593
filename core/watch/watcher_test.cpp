/*
 * Drives the folder watcher against the real kernel: child processes change files in a temporary
 * folder, and the tests compare the paths that arrive on a channel with the files registered.
 * Registration goes through a command channel to a watch thread, which hands a folder to inotify
 * or leaves it to polling; both ways report into the same channel and share one locked table. The
 * Watcher fixture runs that thread without a poll thread, and Polling adds a folder declared to be
 * on the network. Since the threads run on their own, the tests wait for a report or for a
 * sentinel folder before they count kernel watches. The last two tests start the whole watcher
 * instead.
 */
#include "core/watch/watcher.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "core/base/paths.h"
#include "core/testing/capture_logger.h"
#include "core/testing/temp_dir.h"
#include "core/watch/inotify_watcher.h"
#include "core/watch/poller.h"

extern char** environ;

namespace tv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Both names show as "café.md" but differ in bytes: here the é is one code point, U+00E9, and
// below it is a plain e followed by the combining accent U+0301. Linux file systems normally treat
// them as two different names.
const std::string composed = "caf\xC3\xA9.md";
const std::string decomposed = "cafe\xCC\x81.md";

// Runs a shell script in another process, with the arguments as $1, $2, ...
void other_process(const std::string& script, const std::vector<std::string>& args = {}) {
  // The second "sh" becomes $0 of the script, so the first entry of args is $1.
  std::vector<std::string> argv_text{"sh", "-c", script, "sh"};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of argv_text, so that vector must be complete before this
  // loop and must not change until the spawn.
  for (auto& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv.data(), environ), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // A failed ASSERT returns from this helper only; the calling test carries on with its next line.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << script;
}

// Path and text travel as arguments, not as part of the script, so spaces or quotes in them are
// not interpreted by the shell. The file gets exactly the text, without a closing newline.
void write_in_other_process(const std::string& path, const std::string& text) {
  other_process(R"(printf '%s' "$2" > "$1")", {path, text});
}

// The number of watches the kernel keeps for an inotify descriptor.
int kernel_watches(int fd) {
  // The kernel lists each watch of the descriptor on a line of its own that begins with "inotify
  // wd:", so counting those lines counts the watches.
  std::ifstream info("/proc/self/fdinfo/" + std::to_string(fd));
  int count = 0;
  for (std::string line; std::getline(info, line);) count += line.starts_with("inotify wd:") ? 1 : 0;
  return count;
}

// Declares folders (and what lies below them) to be on network volumes; one path can be made
// to wait in the volume test until released. Everything else goes to the real test.
class TestProbe final : public VolumeProbe {
 public:
  std::set<std::string> network;
  std::string gated;

  IoResult<bool> is_network_volume(std::string_view path) const override {
    // gated and network are read without the mutex. A test therefore sets them before it sends the
    // command that brings the watch thread here.
    if (path == gated) {
      std::unique_lock guard(mutex_);
      entered_ = true;
      changed_.notify_all();
      // Waiting gives up the mutex, so wait_until_entered and release can take it meanwhile. Both
      // flags stay set once set: after release, later checks of the gated path pass straight
      // through.
      changed_.wait(guard, [&] { return released_; });
    }
    for (const auto& folder : network) {
      // The added slash keeps a sibling out: with "/t/share" in the set, "/t/share/a" matches and
      // "/t/share2" does not.
      if (path == folder || path.starts_with(folder + "/")) return true;
    }
    return system_volume_probe()->is_network_volume(path);
  }
  void wait_until_entered() const {
    std::unique_lock guard(mutex_);
    changed_.wait(guard, [&] { return entered_; });
  }
  void release() const {
    std::lock_guard guard(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  // The probe's interface is const, so whatever the gate changes has to be mutable.
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  mutable bool entered_ = false;
  mutable bool released_ = false;
};

// The watcher's pieces wired as setup wires them, with the real inotify watcher, but without
// the poll thread: tests take the polling looks themselves with `poll_once`.
class Watcher : public ::testing::Test {
 protected:
  void SetUp() override {
    auto os = InotifyWatcher::create(make_watcher_event_handler(table, changed_sender, poll_sender));
    ASSERT_TRUE(os) << os.error().display();
    // Taken before the watcher is moved into the thread below; afterwards the fixture has only
    // this number to look up the kernel's watches with.
    inotify_fd = (*os)->native_handle();
    auto [command_sender, command_receiver] = make_channel<WatchCommand>();
    watcher.emplace(FileWatcher{poll_sender, command_sender, table, false});
    // The thread takes over the inotify watcher and the command receiver, but gets the table only
    // as a weak pointer. The local command_sender ends with SetUp, which leaves the one inside
    // watcher.
    ASSERT_TRUE(spawn_named_thread(
        "tessaravine-watch-start", [commands = std::move(command_receiver), changed = changed_sender,
                                    weak = std::weak_ptr(table), os = std::move(*os), probe = probe]() mutable {
          watch_thread(std::move(commands), std::move(changed), std::move(weak), std::move(os), std::move(probe));
        }));
  }

  std::string file(std::string_view name) const { return dir.file(name); }

  // Registers a file of a folder that is not registered yet, and waits for the report that
  // comes when the watch thread has handed the folder to inotify.
  void watch_new_folder(const std::string& path) {
    watch_file(*watcher, path);
    ASSERT_TRUE(wait_for(path)) << "the folder of " << path << " was never watched";
  }

  bool wait_for(const std::string& path) {
    // One deadline covers the whole wait, so a stream of reports for other files cannot extend it.
    // Those other reports are consumed here and are not seen by a later reports_until_quiet.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (auto report = changed.recv_until(deadline)) {
      if (*report == path) return true;
    }
    return false;
  }

  // Every report until the channel has been quiet for a while, with how often each came.
  std::map<std::string, int> reports_until_quiet() {
    // The 700 ms start anew after each report. The fixture keeps a sender of its own, so the
    // channel stays open and a call that expects nothing takes the full 700 ms.
    std::map<std::string, int> seen;
    while (auto report = changed.recv_for(700ms)) ++seen[*report];
    return seen;
  }

  std::set<std::string> distinct_reports() {
    std::set<std::string> paths;
    for (const auto& [path, count] : reports_until_quiet()) paths.insert(path);
    return paths;
  }

  // The commands so far are handled once a new folder sent after them is watched.
  void wait_for_watch_thread() {
    // Relies on the watch thread handling commands in order. It leaves the sentinel's folder
    // registered, which adds one to the kernel's count, and it works once per test, as
    // watch_new_folder needs a folder that is not registered yet.
    fs::create_directories(file("sentinel"));
    watch_new_folder(file("sentinel/s.md"));
  }

  // Members are destroyed in reverse order: watcher goes first, then the channels, the table and
  // the probe, and this folder last.
  testing::TempDir dir;
  std::shared_ptr<TestProbe> probe = std::make_shared<TestProbe>();
  std::shared_ptr<WatchTable> table = std::make_shared<WatchTable>();
  std::pair<Sender<std::string>, Receiver<std::string>> changed_channel = make_channel<std::string>();
  // A reference to one half of the pair above, so the pair has to be declared first. The same
  // holds for the poll channel.
  Sender<std::string>& changed_sender = changed_channel.first;
  Receiver<std::string>& changed = changed_channel.second;
  std::pair<Sender<PollSignal>, Receiver<PollSignal>> poll_channel = make_channel<PollSignal>();
  Sender<PollSignal>& poll_sender = poll_channel.first;
  Receiver<PollSignal>& poll_signals = poll_channel.second;
  std::optional<FileWatcher> watcher;
  int inotify_fd = -1;
};

TEST_F(Watcher, ReportsExactlyTheRegisteredFiles) {
  fs::create_directories(file("notes/sub"));
  write_in_other_process(file("notes/a.md"), "a");
  watch_new_folder(file("notes/a.md"));
  EXPECT_EQ(kernel_watches(inotify_fd), 1);

  // Of these four changes only the append to a.md may be reported. The others are an unregistered
  // sibling, a new subfolder, and a file of the same name one level down, which a match on the
  // bare name would wrongly accept.
  other_process(R"(printf x >> "$1/a.md"; printf y > "$1/other.md"; mkdir "$1/new"; printf z > "$1/sub/a.md")",
                {file("notes")});
  EXPECT_EQ(distinct_reports(), std::set<std::string>{file("notes/a.md")});
  other_process(R"(rm "$1/a.md")", {file("notes")});
  EXPECT_EQ(distinct_reports(), std::set<std::string>{file("notes/a.md")}) << "a deletion";
  EXPECT_TRUE(reports_until_quiet().empty()) << "nothing without a change";
}

TEST_F(Watcher, SeesAnAtomicSaveEveryTime) {
  fs::create_directories(file("notes"));
  write_in_other_process(file("notes/a.md"), "one");
  watch_new_folder(file("notes/a.md"));
  for (const char* text : {"two", "three"}) {
    // A temporary file renamed over the document: the document's inode changes each time.
    other_process(R"(printf '%s' "$2" > "$1/.a.md.tmp" && mv "$1/.a.md.tmp" "$1/a.md")", {file("notes"), text});
    // The second round is the one that matters: a watch tied to the document's inode would be lost
    // after the first rename, while the folder's watch stays.
    EXPECT_EQ(distinct_reports(), std::set<std::string>{file("notes/a.md")}) << text;
  }
}

TEST_F(Watcher, ReportsADecomposedNameInItsRegisteredForm) {
  fs::create_directories(file("notes"));
  // The file does not exist yet. Registering it is enough, because the watch lies on the folder.
  watch_new_folder(file("notes/" + composed));
  write_in_other_process(file("notes/" + decomposed), "text");
  EXPECT_EQ(distinct_reports(), std::set<std::string>{file("notes/" + composed)});
}

TEST_F(Watcher, ReportsAFileInALinkedFolderUnderTheRegisteredPath) {
  fs::create_directories(file("real"));
  fs::create_directory_symlink(file("real"), file("link"));
  watch_new_folder(file("link/x.md"));
  {
    // The braces give the lock back before the write below; the event callback needs the table to
    // report anything.
    auto state = lock(*table);
    EXPECT_EQ(state->aliases, (std::unordered_map<std::string, std::string>{{file("real"), file("link")}}));
  }
  write_in_other_process(file("real/x.md"), "text");
  EXPECT_EQ(distinct_reports(), std::set<std::string>{file("link/x.md")});
}

TEST_F(Watcher, AFolderWatchedThroughTwoPathsSurvivesTheFirstGoing) {
  fs::create_directories(file("real"));
  fs::create_directory_symlink(file("real"), file("link"));
  watch_new_folder(file("real/a.md"));
  watch_new_folder(file("link/b.md"));
  EXPECT_EQ(kernel_watches(inotify_fd), 1) << "inotify has one watch for the one folder";

  // This was the last file registered under "real", but the same kernel watch still serves "link".
  // Dropping it with the first path would silence b.md.
  unwatch_file(*watcher, file("real/a.md"));
  wait_for_watch_thread();
  write_in_other_process(file("real/b.md"), "b");
  write_in_other_process(file("real/a.md"), "a");
  EXPECT_EQ(distinct_reports(), std::set<std::string>{file("link/b.md")});

  unwatch_file(*watcher, file("link/b.md"));
  // The sentinel's folder holds a watch too, so it must go before the final count. The command for
  // "last" is sent after both removals, so its report shows that they have been handled.
  unwatch_file(*watcher, file("sentinel/s.md"));
  fs::create_directories(file("last"));
  watch_new_folder(file("last/l.md"));
  EXPECT_EQ(kernel_watches(inotify_fd), 1) << "only the last folder is left";
}

TEST_F(Watcher, KeepsAFileWatchedUntilItsLastTabCloses) {
  fs::create_directories(file("notes"));
  watch_new_folder(file("notes/a.md"));
  // The second registration of the same path counts separately, so it takes two unwatch_file calls
  // to end the watch.
  watch_file(*watcher, file("notes/a.md"));
  unwatch_file(*watcher, file("notes/a.md"));
  write_in_other_process(file("notes/a.md"), "1");
  EXPECT_EQ(distinct_reports(), std::set<std::string>{file("notes/a.md")});

  unwatch_file(*watcher, file("notes/a.md"));
  // The table changes within unwatch_file itself, so this needs no waiting. The kernel's watch is
  // taken away by the watch thread, hence the wait before the next count.
  EXPECT_TRUE(lock(*table)->folders.empty());
  wait_for_watch_thread();
  EXPECT_EQ(kernel_watches(inotify_fd), 1) << "the sentinel's folder only";
  write_in_other_process(file("notes/a.md"), "2");
  EXPECT_TRUE(reports_until_quiet().empty());
}

TEST_F(Watcher, UnwatchingBeforeTheWatchIsDoneLeavesNoWatchBehind) {
  for (const char* name : {"slow", "queued"}) fs::create_directories(file(name));
  probe->gated = file("slow");
  // The watch thread checks the volume of "slow" while its last file goes away...
  watch_file(*watcher, file("slow/a.md"));
  // From here the watch thread is held inside the volume check, so the three calls below are sure
  // to come before it reads another command.
  probe->wait_until_entered();
  // ...and "queued" comes and goes before the thread reads its command.
  watch_file(*watcher, file("queued/b.md"));
  unwatch_file(*watcher, file("queued/b.md"));
  unwatch_file(*watcher, file("slow/a.md"));
  probe->release();

  wait_for_watch_thread();
  EXPECT_EQ(kernel_watches(inotify_fd), 1) << "the sentinel's folder only";
  EXPECT_EQ(lock(*table)->folders.size(), 1u);
  write_in_other_process(file("slow/a.md"), "a");
  write_in_other_process(file("queued/b.md"), "b");
  EXPECT_TRUE(reports_until_quiet().empty());
}

TEST_F(Watcher, AnOverflowReportsEveryRegisteredFileOnce) {
  int limit = 0;
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
  // An unreadable limit stays 0. A very high one would mean creating more than a million files to
  // fill the queue.
  if (limit <= 0 || limit > 1'000'000) GTEST_SKIP() << "inotify queue limit " << limit;
  fs::create_directories(file("one"));
  fs::create_directories(file("two"));
  watch_new_folder(file("one/x.md"));
  watch_file(*watcher, file("one/y.md"));
  watch_new_folder(file("two/z.md"));
  {
    // With the table locked the callback cannot take events, and the kernel's queue fills up
    // with events of files that nobody registered.
    auto hold = lock(*table);
    // With a limit of 16384 the loop makes 20480 files, which overfills the queue even if the
    // reader has taken some events out before it stops at the lock. Each file has its own name
    // because the kernel merges identical successive events.
    other_process(R"(i=0; while [ $i -lt "$2" ]; do : > "$1/f$i"; i=$((i+1)); done)",
                  {file("one"), std::to_string(limit + 4096)});
  }
  // The counts are compared too: x.md and y.md share a folder, and still each may come only once.
  const std::map<std::string, int> expected{{file("one/x.md"), 1}, {file("one/y.md"), 1}, {file("two/z.md"), 1}};
  EXPECT_EQ(reports_until_quiet(), expected);
}

TEST_F(Watcher, FoldersThatWentAwayDuringAnOverflowGoBackToPolling) {
  int limit = 0;
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
  if (limit <= 0 || limit > 1'000'000) GTEST_SKIP() << "inotify queue limit " << limit;
  for (const char* name : {"flood", "gone", "again"}) fs::create_directories(file(name));
  watch_new_folder(file("flood/a.md"));
  watch_new_folder(file("gone/b.md"));
  watch_new_folder(file("again/c.md"));
  {
    // The queue is full when the folders go, so the kernel drops the ends of their watches.
    auto hold = lock(*table);
    // "again" is removed and made anew at the same path. Inotify watches the inode and not the
    // path, so the old watch is gone although a folder of that name exists, just as for "gone".
    other_process(R"(i=0; while [ $i -lt "$2" ]; do : > "$1/flood/f$i"; i=$((i+1)); done
                     rm -r "$1/gone" "$1/again" && mkdir "$1/again")",
                  {dir.path(), std::to_string(limit + 4096)});
  }
  EXPECT_EQ(distinct_reports(), (std::set<std::string>{file("flood/a.md"), file("gone/b.md"), file("again/c.md")}));
  {
    auto state = lock(*table);
    EXPECT_FALSE(state->folders.at(file("flood")).polled) << "still there: still watched";
    for (const char* name : {"gone/b.md", "again/c.md"}) {
      EXPECT_TRUE(state->folders.at(split_folder_name(file(name))->first).polled) << name;
      EXPECT_TRUE(state->polled.contains(file(name))) << name;
    }
  }
  EXPECT_EQ(kernel_watches(inotify_fd), 1) << "the new folder in the old one's place is not watched";
  write_in_other_process(file("flood/a.md"), "a");
  write_in_other_process(file("again/c.md"), "c");
  // The write to "again/c.md" gives no report: its folder is marked for polling, and this fixture
  // takes no look unless a test calls poll_once.
  EXPECT_EQ(distinct_reports(), std::set<std::string>{file("flood/a.md")});
}

TEST_F(Watcher, AFailedEventReaderPutsEveryFolderOnPolling) {
  for (const char* name : {"notes", "later", "last"}) fs::create_directories(file(name));
  write_in_other_process(file("notes/a.md"), "a");
  watch_new_folder(file("notes/a.md"));

  // The reader polls two descriptors; with a limit of one its next poll fails. A new folder
  // needs no descriptor, and its event wakes the reader.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit one = saved;
  // Only the soft limit is lowered, so the process may raise it again without privileges.
  one.rlim_cur = 1;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &one), 0);
  // Made in this process, since a shell started by other_process would inherit the limit of one
  // descriptor.
  const int made = ::mkdir(file("notes/sub").c_str(), 0700);
  const bool reported = wait_for(file("notes/a.md"));
  // The limit is restored before the results are asserted. An ASSERT that failed earlier would
  // leave the test with the limit still in force for the rest of the program.
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  ASSERT_EQ(made, 0);
  ASSERT_TRUE(reported) << "the files are reported when the reader fails";

  {
    auto state = lock(*table);
    EXPECT_TRUE(state->folders.at(file("notes")).polled);
    EXPECT_TRUE(state->polled.contains(file("notes/a.md")));
  }
  EXPECT_EQ(kernel_watches(inotify_fd), 0);
  // The first look only records the file's state and the second one finds the change, which is why
  // exactly one report is expected below.
  ASSERT_TRUE(poll_once(*table, changed_sender));
  write_in_other_process(file("notes/a.md"), "changed");
  ASSERT_TRUE(poll_once(*table, changed_sender));
  EXPECT_EQ(reports_until_quiet(), (std::map<std::string, int>{{file("notes/a.md"), 1}})) << "polling sees it";

  // A folder registered afterwards is not handed to the watcher that hears nothing; the watch
  // thread has handled it once it tests the volume of the next one.
  probe->gated = file("last");
  watch_file(*watcher, file("later/b.md"));
  watch_file(*watcher, file("last/c.md"));
  probe->wait_until_entered();
  EXPECT_TRUE(lock(*table)->folders.at(file("later")).polled);
  EXPECT_EQ(kernel_watches(inotify_fd), 0);
  // Without this the watch thread would stay in the volume check for good.
  probe->release();
}

TEST_F(Watcher, AWatcherErrorReportsEveryFileAndStrayPathsNothing) {
  fs::create_directories(file("notes"));
  watch_new_folder(file("notes/a.md"));
  // Calls the callback directly on the test's thread, so the error needs no real failure of
  // inotify.
  watcher_event_callback(*table, changed_sender, poll_sender, std::unexpected(IoError::from_errno(EIO)));
  EXPECT_EQ(reports_until_quiet(), (std::map<std::string, int>{{file("notes/a.md"), 1}}));
  watcher_event_callback(*table, changed_sender, poll_sender,
                         SystemWatchEvent{SystemWatchEvent::Kind::Changed,
                                          {file("notes/sub"), file("notes/b.md"), file("elsewhere/a.md"), "/", ""}});
  EXPECT_TRUE(reports_until_quiet().empty());
}

TEST_F(Watcher, ADeletedFolderGoesBackToPolling) {
  fs::create_directories(file("notes/sub"));
  write_in_other_process(file("notes/sub/x.md"), "x");
  watch_new_folder(file("notes/sub/x.md"));
  other_process(R"(rm -r "$1")", {file("notes/sub")});
  EXPECT_EQ(distinct_reports(), std::set<std::string>{file("notes/sub/x.md")});
  EXPECT_EQ(kernel_watches(inotify_fd), 0);
  {
    auto state = lock(*table);
    EXPECT_TRUE(state->folders.at(file("notes/sub")).polled);
    EXPECT_TRUE(state->polled.contains(file("notes/sub/x.md")));
  }
  // The file is missing at this first look, and that is what gets recorded. When it is back at the
  // second look, the difference gives one report.
  ASSERT_TRUE(poll_once(*table, changed_sender));
  EXPECT_TRUE(reports_until_quiet().empty()) << "the first look";
  other_process(R"(mkdir "$1" && printf back > "$1/x.md")", {file("notes/sub")});
  ASSERT_TRUE(poll_once(*table, changed_sender));
  EXPECT_EQ(reports_until_quiet(), (std::map<std::string, int>{{file("notes/sub/x.md"), 1}}));
}

TEST_F(Watcher, AMovedFolderGoesBackToPolling) {
  fs::create_directories(file("notes/sub"));
  watch_new_folder(file("notes/sub/x.md"));
  other_process(R"(mv "$1/sub" "$1/moved")", {file("notes")});
  EXPECT_EQ(distinct_reports(), std::set<std::string>{file("notes/sub/x.md")});
  // Unlike a deletion, a rename leaves the inode and its kernel watch alive, so the count reaches
  // 0 only if the watcher removes the watch itself.
  EXPECT_EQ(kernel_watches(inotify_fd), 0) << "a watch would follow the folder to its new name";
  write_in_other_process(file("notes/moved/x.md"), "elsewhere");
  EXPECT_TRUE(reports_until_quiet().empty());
  EXPECT_TRUE(lock(*table)->folders.at(file("notes/sub")).polled);
}

// Polling, for a folder that the probe places on a network volume.
class Polling : public Watcher {
 protected:
  void SetUp() override {
    fs::create_directories(file("share"));
    // Must come before the base SetUp, which starts the thread that reads this set. The temporary
    // folder is a member and exists already.
    probe->network.insert(file("share"));
    Watcher::SetUp();
  }
  // Registers a file on the share and waits until the watch thread has left it to polling.
  void watch_on_share(const std::string& path) {
    watch_file(*watcher, path);
    // A polled folder gives no report when it is registered, so watch_new_folder cannot be used
    // for it; the sentinel sent afterwards shows that the command has been handled.
    wait_for_watch_thread();
    ASSERT_TRUE(lock(*table)->folders.at(file("share")).polled);
  }
  // One look, and what it reported.
  std::vector<std::string> look() {
    // The look runs on this thread and its reports are in the channel when it returns, so they are
    // collected without waiting.
    EXPECT_TRUE(poll_once(*table, changed_sender));
    std::vector<std::string> reported;
    while (auto report = changed.try_recv()) reported.push_back(*report);
    return reported;
  }
  // Gives the file the modification time it had, as a share with coarse time stamps would.
  void rewrite_keeping_time(const std::string& path, const std::string& text) {
    // Read before the write and put back after it. A rewrite from "aaaa" to "bbbb" then leaves
    // size and time as they were, and only the content differs.
    const auto time = fs::last_write_time(path);
    write_in_other_process(path, text);
    fs::last_write_time(path, time);
  }
  const std::vector<std::string> none{};
};

TEST_F(Polling, NewFileIsSignalledAndItsFirstLookReportsNothing) {
  write_in_other_process(file("share/a.md"), "a");
  watch_file(*watcher, file("share/a.md"));
  // Both signal checks come before the sentinel is registered, as that registration could add a
  // signal of its own.
  EXPECT_TRUE(poll_signals.try_recv()) << "the poll thread is woken for its first look";
  EXPECT_FALSE(poll_signals.try_recv());
  wait_for_watch_thread();
  EXPECT_TRUE(lock(*table)->folders.at(file("share")).polled);
  EXPECT_EQ(kernel_watches(inotify_fd), 1) << "the sentinel's folder only";
  EXPECT_EQ(look(), none);
  EXPECT_NE(lock(*table)->polled.at(file("share/a.md")).mtime_state, PolledFile::not_looked_at);
  write_in_other_process(file("share/a.md"), "changed");
  EXPECT_TRUE(reports_until_quiet().empty()) << "no inotify report for a polled folder";
}

TEST_F(Polling, ReportsADeletionOnceAndTheReturn) {
  write_in_other_process(file("share/a.md"), "a");
  watch_on_share(file("share/a.md"));
  const std::vector<std::string> a{file("share/a.md")};
  EXPECT_EQ(look(), none);
  other_process(R"(rm "$1")", {file("share/a.md")});
  EXPECT_EQ(look(), a) << "present, then missing";
  EXPECT_EQ(look(), none) << "still missing";
  // The content is the same as before the deletion; the step from missing to present is what
  // counts.
  write_in_other_process(file("share/a.md"), "a");
  EXPECT_EQ(look(), a) << "back";
}

TEST_F(Polling, SeesASameLengthRewriteWithinTheSameTimeStamp) {
  const std::string path = file("share/a.md");
  write_in_other_process(path, "aaaa");
  watch_on_share(path);
  const std::vector<std::string> a{path};
  EXPECT_EQ(look(), none);
  rewrite_keeping_time(path, "bbbb");
  EXPECT_EQ(look(), a) << "size and time stay: only the digest moved";
  EXPECT_EQ(look(), none);
  rewrite_keeping_time(path, "cccc");
  EXPECT_EQ(look(), a) << "the second look after a change still compares digests";
  EXPECT_EQ(look(), none);
  // Looks five and six find nothing new after the change seen by look four. That ends the
  // comparing of digests, so "dddd" goes unnoticed at look seven, and look eight reports only
  // because the time moved by a second.
  EXPECT_EQ(look(), none);
  rewrite_keeping_time(path, "dddd");
  EXPECT_EQ(look(), none) << "two quiet looks later only size and time count";
  fs::last_write_time(path, fs::last_write_time(path) + 1s);
  EXPECT_EQ(look(), a) << "a touch";
}

TEST_F(Polling, ForgetsAFileThatIsUnwatched) {
  write_in_other_process(file("share/a.md"), "a");
  watch_on_share(file("share/a.md"));
  EXPECT_EQ(look(), none);
  unwatch_file(*watcher, file("share/a.md"));
  other_process(R"(rm "$1")", {file("share/a.md")});
  EXPECT_EQ(look(), none);
  // The sentinel is still registered, but inotify has its folder, so it is not in this list.
  EXPECT_TRUE(lock(*table)->polled.empty());
}

TEST_F(Polling, ThePollThreadLooksWhenSignalledAndEndsWithTheSignals) {
  write_in_other_process(file("share/a.md"), "a");
  auto [signal_sender, signal_receiver] = make_channel<PollSignal>();
  // Has no command channel, so the watch thread takes no part. The signal sender is moved in,
  // which makes this object its one owner.
  std::optional<FileWatcher> poll_only(FileWatcher{std::move(signal_sender), std::nullopt, table, true});
  std::thread thread(poll_thread, std::move(signal_receiver), changed_sender, std::weak_ptr(table));
  watch_file(*poll_only, file("share/a.md"));
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // The file must be seen as present before it is deleted: if the first look found it missing,
  // there would be no change to report. The lock is given back before each sleep, so the poll
  // thread can get at the table.
  while (lock(*table)->polled.at(file("share/a.md")).mtime_state == PolledFile::not_looked_at &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_NE(lock(*table)->polled.at(file("share/a.md")).mtime_state, PolledFile::not_looked_at);
  other_process(R"(rm "$1")", {file("share/a.md")});
  EXPECT_TRUE(wait_for(file("share/a.md")));
  poll_only.reset();  // the last signal sender: the thread ends
  // Would block for good if poll_only still held its sender.
  thread.join();
}

TEST(StartFileWatcher, WatchesLocalFoldersThroughInotify) {
  testing::TempDir dir;
  auto [changed_sender, changed] = make_channel<std::string>();
  const FileWatcher watcher = start_file_watcher(changed_sender);
  ASSERT_TRUE(watcher.commands);
  watch_file(watcher, dir.file("a.md"));
  // This first report marks the handover and not a change, as the file does not exist yet. It has
  // to be taken out here so that the next one received belongs to the write.
  ASSERT_EQ(changed.recv_for(10s), dir.file("a.md")) << "handed to inotify";
  write_in_other_process(dir.file("a.md"), "text");
  EXPECT_EQ(changed.recv_for(10s), dir.file("a.md"));
  EXPECT_FALSE(lock(*watcher.table)->folders.at(dir.path()).polled);
  unwatch_file(watcher, dir.file("a.md"));
  EXPECT_TRUE(lock(*watcher.table)->folders.empty());
}

TEST(StartFileWatcher, PollsEveryFolderWhenItsThreadsCannotStart) {
  testing::CaptureLogger logger;
  testing::TempDir dir;
  auto [changed_sender, changed] = make_channel<std::string>();
  // The system watcher's own thread, then the poll thread.
  testing::fail_next_thread_starts(2, EAGAIN);
  const FileWatcher watcher = start_file_watcher(changed_sender);
  EXPECT_FALSE(watcher.commands);
  watch_file(watcher, dir.file("a.md"));
  EXPECT_TRUE(lock(*watcher.table)->folders.at(dir.path()).polled);
  EXPECT_TRUE(lock(*watcher.table)->polled.contains(dir.file("a.md")));

  std::vector<std::string> watcher_lines;
  for (const auto& record : logger.records()) {
    // Lines logged under other targets are left out; the order of the remaining ones is compared
    // as well.
    if (record.target == "tessaravine_core::watcher") watcher_lines.push_back(record.message);
  }
  const std::vector<std::string> expected{
      "Cannot watch folders for changes: cannot start the file event thread. Every folder is polled.",
      "Cannot start the thread tessaravine-poll: Resource temporarily unavailable. Files on network folders are not "
      "checked.",
  };
  EXPECT_EQ(watcher_lines, expected);
}

}  // namespace
}  // namespace tv
