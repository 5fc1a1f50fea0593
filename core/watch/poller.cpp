/*
 * Detects changed files by comparing each look at a file with the previous one. poll_thread waits
 * for a signal or the interval and runs poll_once, which works on copies of the table's entries;
 * next_look turns each copy into its successor and decides whether to report it. Results go back
 * into the table under its lock, and the paths are sent after the pass.
 */
#include "core/watch/poller.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/base/siphash.h"
#include "core/base/sys_path.h"

namespace tv {

namespace {

constexpr std::size_t hash_chunk = 64 * 1024;

struct Stamps {
  std::uint64_t length = 0;
  std::int64_t mtime_secs = 0;
  std::uint32_t mtime_state = PolledFile::missing;
};

// A stat that fails for whatever reason yields the default stamps, so an unreachable file counts
// as missing.
Stamps look_at(const std::string& path) {
  auto st = sys::stat(path);
  if (!st) return {};
  Stamps stamps;
  stamps.length = static_cast<std::uint64_t>(st->st_size);
  stamps.mtime_secs = st->st_mtim.tv_sec;
  const long nanos = st->st_mtim.tv_nsec;
  stamps.mtime_state =
      nanos >= 0 && nanos < 1'000'000'000 ? static_cast<std::uint32_t>(nanos) : PolledFile::time_unrepresentable;
  return stamps;
}

// Nanosecond counts end at 999,999,999; the special states must be numbered from not_looked_at
// upwards, or they would pass for times.
bool representable(std::uint32_t state) {
  return state < PolledFile::not_looked_at;
}

// Whether the stamps moved since the last look (which was not the first).
bool stamps_changed(const PolledFile& before, const Stamps& now) {
  const bool was_missing = before.mtime_state == PolledFile::missing;
  const bool is_missing = now.mtime_state == PolledFile::missing;
  if (was_missing || is_missing) return was_missing != is_missing;
  if (before.length != now.length) return true;
  // With no usable time on either side, equal lengths count as unchanged here, and only the digest
  // can still show a rewrite.
  if (!representable(before.mtime_state) && !representable(now.mtime_state)) return false;
  if (representable(before.mtime_state) && representable(now.mtime_state)) {
    return before.mtime_secs != now.mtime_secs || before.mtime_state != now.mtime_state;
  }
  return true;
}

// The entry after one look, and whether the look reports the file.
std::pair<PolledFile, bool> next_look(const PolledFile& before) {
  const Stamps now = look_at(before.path);
  PolledFile after = before;
  after.length = now.length;
  after.mtime_secs = now.mtime_secs;
  after.mtime_state = now.mtime_state;
  bool report = false;

  // The first look only sets the baseline. If nothing changes, checks_left goes 2, 1, 0 over three
  // looks; the fourth drops the digest, and from then on stamps alone are compared.
  if (before.mtime_state == PolledFile::not_looked_at) {
    after.digest = content_hash(before.path);
    after.checks_left = 2;
  } else if (stamps_changed(before, now)) {
    after.digest = content_hash(before.path);
    after.checks_left = 2;
    report = true;
  } else if (before.checks_left == 0) {
    after.digest.reset();
  } else {
    after.digest = content_hash(before.path);
    // A digest that appears or vanishes, as when the file becomes unreadable, also counts as a
    // change; two absent digests are equal.
    if (after.digest != before.digest) {
      after.checks_left = 2;
      report = true;
    } else {
      after.checks_left = static_cast<std::uint8_t>(before.checks_left - 1);
    }
  }
  return {std::move(after), report};
}

}  // namespace

std::optional<std::uint64_t> content_hash(std::string_view path) {
  // O_NONBLOCK lets the open of a FIFO return without a writer. The type test then uses the open
  // descriptor, so it judges the very file that is read.
  auto fd = sys::open(path, O_RDONLY | O_NONBLOCK);
  if (!fd) return std::nullopt;
  auto st = sys::fstat(fd->get());
  if (!st || !S_ISREG(st->st_mode)) return std::nullopt;
  SipHasher13 hasher;
  std::vector<char> buffer(hash_chunk);
  for (;;) {
    const ssize_t n = ::read(fd->get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) return hasher.finish();
    hasher.update(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
  }
}

bool poll_once(WatchTable& table, const Sender<std::string>& changed) {
  std::vector<std::pair<std::string, PolledFile>> entries;
  {
    auto state = lock(table);
    entries.assign(state->polled.begin(), state->polled.end());
  }
  std::vector<std::string> reports;
  for (const auto& [key, before] : entries) {
    // Without the lock: a stat or a read on a slow share must not hold up watch_file,
    // unwatch_file or the system watcher's callback.
    auto [after, report] = next_look(before);
    auto state = lock(table);
    auto current = state->polled.find(key);
    // Unregistered meanwhile: neither stored nor reported.
    if (current == state->polled.end()) continue;
    current->second.length = after.length;
    current->second.mtime_secs = after.mtime_secs;
    current->second.mtime_state = after.mtime_state;
    current->second.digest = after.digest;
    current->second.checks_left = after.checks_left;
    if (report) reports.push_back(current->second.path);
  }
  for (auto& path : reports) {
    if (!changed.send(std::move(path))) return false;
  }
  return true;
}

void poll_thread(Receiver<PollSignal> signals, Sender<std::string> changed, std::weak_ptr<WatchTable> table) {
  for (;;) {
    RecvStatus status = RecvStatus::Ok;
    (void)signals.recv_for(poll_interval, &status);
    if (status == RecvStatus::Disconnected) return;
    // Signals that queued up meanwhile are all served by this one pass.
    while (signals.try_recv()) {
    }
    // Held for one pass only, so this thread does not keep the table alive while it waits.
    auto strong = table.lock();
    if (!strong) return;
    if (!poll_once(*strong, changed)) return;
  }
}

}  // namespace tv
