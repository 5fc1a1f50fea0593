/*
 * Claims the control channel in temporary folders and then looks at the disk: modes, kinds of
 * file, and whether a client can connect. A successful claim is held by a local variable, so its
 * scope decides how long the lock lasts, and closing a scope plays the part of a primary that
 * ends. Competition for one lock is tried from a forked child, whose exit code carries the outcome
 * back.
 */
#include "core/control/control_channel.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <functional>

#include <fmt/format.h>

#include "core/base/sys_path.h"
#include "core/control/unix_socket.h"
#include "core/testing/scoped_env.h"
#include "core/testing/temp_dir.h"

namespace tv {
namespace {

using testing::TempDir;

TEST(ControlRuntimeDir, UsesAnAbsoluteTmpdirElseAFolderPerUser) {
  struct Case {
    const char* what;
    std::optional<std::string> tmpdir;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"unset", std::nullopt, "/tmp/tessaravine-1000"},
      {"absolute", "/var/tmp", "/var/tmp/tessaravine"},
      {"trailing slash", "/var/tmp/", "/var/tmp/tessaravine"},
      {"root", "/", "/tessaravine"},
      {"empty counts as unset", "", "/tmp/tessaravine-1000"},
      {"relative counts as unset", "tmp", "/tmp/tessaravine-1000"},
      {"dot-relative counts as unset", "./tmp", "/tmp/tessaravine-1000"},
      {"not UTF-8 counts as unset", "/tmp/\xFF", "/tmp/tessaravine-1000"},
      {"used unchanged otherwise", "/tmp/a b/../c", "/tmp/a b/../c/tessaravine"},
  };
  for (const auto& c : cases) {
    const auto value = c.tmpdir ? std::optional<std::string_view>(*c.tmpdir) : std::nullopt;
    EXPECT_EQ(control_runtime_dir_for(value, 1000), c.expected) << c.what;
  }
}

TEST(ControlRuntimeDir, NamesPerInstance) {
  EXPECT_EQ(control_lock_name(std::nullopt), "control.lock");
  EXPECT_EQ(control_socket_name(std::nullopt), "control.sock");
  EXPECT_EQ(control_lock_name("work"), "control-work.lock");
  EXPECT_EQ(control_socket_name("work"), "control-work.sock");

  TempDir dir;
  {
    // The trailing slash must not show up as a double slash in the resulting paths.
    testing::ScopedEnv tmpdir("TMPDIR", dir.path() + "/");
    EXPECT_EQ(control_runtime_dir(), dir.file("tessaravine"));
    EXPECT_EQ(control_socket_path("work"), dir.file("tessaravine/control-work.sock"));
  }
  // Only the text of the path is compared here, so nothing is created in the real /tmp.
  testing::ScopedEnv unset("TMPDIR", std::nullopt);
  EXPECT_EQ(control_socket_path(std::nullopt), "/tmp/tessaravine-" + std::to_string(::geteuid()) + "/control.sock");
}

// The permission bits together with setuid, setgid and sticky. A link is reported for itself, not
// for its target, and 0 stands for a path that cannot be looked at, so a missing file fails a
// comparison with a real mode.
mode_t mode_of(const std::string& path) {
  auto st = sys::lstat(path);
  return st ? (st->st_mode & 07777) : 0;
}

// Ask this only of an open descriptor: for a bad one fcntl returns -1, which has every bit set.
bool is_cloexec(int fd) {
  return (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0;
}

// Whether a client can connect to the socket file at `path`.
bool accepts_connections(const std::string& path) {
  // Connecting to a Unix stream socket succeeds once the listener has room in its backlog, so the
  // tests need no thread that accepts. The client socket is closed again on return.
  auto address = unix_address(path);
  auto socket = unix_stream_socket();
  return address && socket &&
         ::connect(socket->get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0;
}

// Unwraps a claim that should have won. ADD_FAILURE records the failure without stopping the test,
// so an owner with empty descriptors is returned and the caller goes on with it. The caller must
// keep the result for as long as the lock is to be held.
ControlChannelOwner expect_primary(IoResult<ControlClaim> claim) {
  if (!claim) {
    ADD_FAILURE() << claim.error().display();
    return {};
  }
  if (!std::holds_alternative<ControlChannelOwner>(*claim)) {
    ADD_FAILURE() << "taken";
    return {};
  }
  return std::move(std::get<ControlChannelOwner>(*claim));
}

TEST(ControlClaim, FirstClaimCreatesAPrivateFolderLockAndSocket) {
  TempDir tmp;
  const std::string dir = tmp.file("tessaravine");
  const auto old_umask = ::umask(0);  // the modes must not depend on the caller's umask
  auto owner = expect_primary(claim_control_channel_in(dir, std::nullopt));
  ::umask(old_umask);
  ASSERT_TRUE(owner.lock_file && owner.socket);
  EXPECT_EQ(mode_of(dir), 0700u);
  EXPECT_EQ(mode_of(dir + "/control.lock"), 0600u);
  // With the umask at 0, bind alone would leave the socket file open to everyone, so this mode
  // shows that the claim narrows it itself.
  EXPECT_EQ(mode_of(dir + "/control.sock"), 0600u);
  EXPECT_TRUE(S_ISSOCK(sys::lstat(dir + "/control.sock")->st_mode));
  EXPECT_TRUE(is_cloexec(owner.lock_file.get()));
  EXPECT_TRUE(is_cloexec(owner.socket.get()));
  EXPECT_TRUE(accepts_connections(dir + "/control.sock"));
}

TEST(ControlClaim, RefusesFoldersThatAreNotPrivate) {
  TempDir tmp;
  const std::string open_dir = tmp.file("open");
  ASSERT_TRUE(sys::mkdir(open_dir, 0700));
  // Set by chmod because the umask could strip bits from the mode given to mkdir.
  ASSERT_TRUE(sys::chmod(open_dir, 0755));
  // The target would pass as a private folder by itself, so refusing the link shows that the check
  // looks at the link and does not follow it.
  const std::string target = tmp.file("target");
  ASSERT_TRUE(sys::mkdir(target, 0700));
  const std::string link = tmp.file("link");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  // mkdir reports EEXIST for a plain file too, so the claim gets past creating the folder and is
  // stopped by the check of its type.
  const std::string file = tmp.file("file");
  ASSERT_TRUE(sys::open(file, O_WRONLY | O_CREAT, 0600));

  for (const auto& dir : {open_dir, link, file}) {
    auto claim = claim_control_channel_in(dir, std::nullopt);
    ASSERT_FALSE(claim) << dir;
    EXPECT_EQ(claim.error().text(), dir + " is not a private folder of this user");
  }
  // Found as it was: not repaired, nothing created inside.
  EXPECT_EQ(mode_of(open_dir), 0755u);
  EXPECT_FALSE(sys::lstat(open_dir + "/control.lock"));
  EXPECT_FALSE(sys::lstat(target + "/control.lock"));
}

TEST(ControlClaim, RefusesAFolderOfAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the folder away";
  TempDir tmp;
  const std::string dir = tmp.file("theirs");
  ASSERT_TRUE(sys::mkdir(dir, 0700));
  // The mode stays 0700, so only the owner differs from an acceptable folder. Root could still use
  // it, which means the refusal comes from the comparison of user ids and not from a denied
  // access.
  ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
  auto claim = claim_control_channel_in(dir, std::nullopt);
  ASSERT_FALSE(claim);
  EXPECT_EQ(claim.error().text(), dir + " is not a private folder of this user");
}

TEST(ControlClaim, CreatesOnlyTheLastComponent) {
  TempDir tmp;
  auto claim = claim_control_channel_in(tmp.file("missing/tessaravine"), std::nullopt);
  ASSERT_FALSE(claim);
  // The message is rewritten on the way up, but the system's error number is kept, so it can still
  // be tested here.
  EXPECT_TRUE(claim.error().is(ENOENT));
  EXPECT_FALSE(sys::lstat(tmp.file("missing")));
}

TEST(ControlClaim, ReusesWhatAnEndedPrimaryLeft) {
  TempDir tmp;
  const std::string dir = tmp.file("tessaravine");
  { auto first = expect_primary(claim_control_channel_in(dir, std::nullopt)); }
  // The socket file stays behind with nobody listening; the lock file stays too.
  ASSERT_TRUE(sys::lstat(dir + "/control.sock"));
  EXPECT_FALSE(accepts_connections(dir + "/control.sock"));
  // An unusual mode marks the file. Opening with O_CREAT applies 0600 only to a new file, so
  // finding 0640 after the second claim proves that the old lock file was reused, not replaced.
  ASSERT_TRUE(sys::chmod(dir + "/control.lock", 0640));

  auto again = expect_primary(claim_control_channel_in(dir, std::nullopt));
  EXPECT_TRUE(accepts_connections(dir + "/control.sock"));
  EXPECT_EQ(mode_of(dir + "/control.lock"), 0640u);
}

// Only a regular file is a lock file: a FIFO in its place would hold the start for ever (an
// open for writing waits for a reader), and a link would lock or create a file elsewhere.
TEST(ControlClaim, RefusesALockFileThatIsNoRegularFile) {
  TempDir tmp;
  const std::string dir = tmp.file("tessaravine");
  const std::string lock = dir + "/control.lock";
  const std::string elsewhere = tmp.file("elsewhere");
  struct Case {
    std::string name;
    std::function<void()> make;
    std::string error;
  };
  // Lives outside the cases so that the FIFO's read end is still open when the claim runs. With a
  // reader present the non-blocking open for writing succeeds, and only the check for a regular
  // file can refuse it.
  UniqueFd reader;
  // The first case is refused after opening, by file type. The others fail in open itself: ENXIO
  // for a FIFO without a reader, ELOOP for a link under O_NOFOLLOW, EISDIR for a folder opened for
  // writing.
  const Case cases[] = {
      {"a FIFO that is read",
       [&] {
         ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0);
         reader = UniqueFd(::open(lock.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
         ASSERT_TRUE(reader.valid());
       },
       "not a regular file"},
      {"a FIFO nobody reads", [&] { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); },
       IoError::from_errno(ENXIO).display()},
      {"a link", [&] { ASSERT_EQ(::symlink(elsewhere.c_str(), lock.c_str()), 0); },
       IoError::from_errno(ELOOP).display()},
      {"a folder", [&] { ASSERT_TRUE(sys::mkdir(lock, 0700)); }, IoError::from_errno(EISDIR).display()},
  };
  ASSERT_TRUE(sys::mkdir(dir, 0700));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A failed assertion inside `make` leaves only the lambda, so the claim below still runs.
    c.make();
    auto claim = claim_control_channel_in(dir, std::nullopt);
    ASSERT_FALSE(claim);
    EXPECT_EQ(format_os_error(claim.error()), fmt::format("cannot open the lock file {}: {}", lock, c.error));
    EXPECT_FALSE(sys::lstat(dir + "/control.sock")) << "no socket without the lock";
    EXPECT_FALSE(sys::lstat(elsewhere));
    reader.reset();
    // remove takes away an empty folder as well as a file, which the last case needs. The path
    // must be free before the next case makes its own entry there.
    ASSERT_EQ(::remove(lock.c_str()), 0);
  }
}

TEST(ControlClaim, ReplacesAnyFileAtTheSocketPath) {
  TempDir tmp;
  const std::string dir = tmp.file("tessaravine");
  ASSERT_TRUE(sys::mkdir(dir, 0700));
  // bind fails on any existing name, whatever its kind, so the claim has to unlink this plain file
  // first.
  ASSERT_TRUE(sys::open(dir + "/control.sock", O_WRONLY | O_CREAT, 0600));
  auto owner = expect_primary(claim_control_channel_in(dir, std::nullopt));
  EXPECT_TRUE(accepts_connections(dir + "/control.sock"));
}

// Runs a claim in a child process: 0 taken, 1 primary, 2 error.
int claim_in_child(const std::string& dir, const std::optional<std::string>& instance) {
  // The child leaves through _exit so that it neither runs the test program's exit handlers nor
  // flushes output buffers copied from the parent. Whatever it claimed is released when it ends.
  const pid_t child = ::fork();
  if (child == 0) {
    auto claim = claim_control_channel_in(dir, instance);
    ::_exit(!claim ? 2 : std::holds_alternative<ControlChannelTaken>(*claim) ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // -1 matches none of the three outcomes, so a child ended by a signal fails the comparison.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ControlClaim, SecondProcessFindsTheLockTaken) {
  TempDir tmp;
  const std::string dir = tmp.file("tessaravine");
  {
    auto owner = expect_primary(claim_control_channel_in(dir, std::nullopt));
    // The child inherits the parent's descriptor, but its claim opens the lock file anew. flock
    // belongs to the open file, not to the user or path, so the two conflict.
    EXPECT_EQ(claim_in_child(dir, std::nullopt), 0);
    // The loser must not disturb the live primary's socket.
    EXPECT_TRUE(accepts_connections(dir + "/control.sock"));
    // A named instance has its own lock.
    EXPECT_EQ(claim_in_child(dir, "work"), 1);
  }
  // Released with the primary's descriptor.
  EXPECT_EQ(claim_in_child(dir, std::nullopt), 1);
}

TEST(ControlClaim, NamedInstanceUsesItsOwnFiles) {
  TempDir tmp;
  const std::string dir = tmp.file("tessaravine");
  auto unnamed = expect_primary(claim_control_channel_in(dir, std::nullopt));
  // Both claims are held at once in one process, which works because each instance locks a file of
  // its own.
  auto named = expect_primary(claim_control_channel_in(dir, "work"));
  EXPECT_TRUE(sys::lstat(dir + "/control-work.lock"));
  EXPECT_TRUE(accepts_connections(dir + "/control-work.sock"));
  // The second claim unlinks a socket file before binding; this shows that it was not the unnamed
  // instance's.
  EXPECT_TRUE(accepts_connections(dir + "/control.sock"));
}

TEST(ControlClaim, SocketPathOf104BytesIsRefused) {
  TempDir tmp;
  // The folder name is chosen so that ".../control.sock" has exactly `length` bytes.
  auto dir_for = [&](std::size_t length) {
    // The temporary path, a slash and the 13 bytes of "/control.sock". With a temporary path of 20
    // bytes that is 34, so a length of 103 leaves 69 letters for the folder name.
    const std::size_t fixed = tmp.path().size() + 1 + std::string("/control.sock").size();
    return tmp.path() + "/" + std::string(length - fixed, 'd');
  };
  // dir_for subtracts unsigned numbers, so a temporary path that is too long would wrap around
  // instead of giving a short name.
  ASSERT_LT(tmp.path().size() + 20, 103u) << "the temporary folder is too long for this test";

  auto fits = expect_primary(claim_control_channel_in(dir_for(103), std::nullopt));
  EXPECT_TRUE(accepts_connections(dir_for(103) + "/control.sock"));

  // One letter more makes a different folder, so the lock still held by `fits` plays no part in
  // this refusal.
  auto claim = claim_control_channel_in(dir_for(104), std::nullopt);
  ASSERT_FALSE(claim);
  EXPECT_NE(claim.error().text().find("a socket path can have at most 103 bytes"), std::string::npos)
      << claim.error().text();
}

}  // namespace
}  // namespace tv
