#include "core/watch/watcher_event_loop.h"

#include <algorithm>
#include <cerrno>
#include <unordered_map>

#include "core/base/paths.h"
#include "core/base/sys_path.h"

namespace tv {

namespace {

class SystemWatchClock final : public WatchClock {
 public:
  Instant now() override { return std::chrono::steady_clock::now(); }
  std::optional<std::string> next_report(Receiver<std::string>& reports, std::optional<Instant> deadline,
                                         bool& closed) override {
    if (!deadline) {
      auto report = reports.recv();
      closed = !report;
      return report;
    }
    RecvStatus status = RecvStatus::Ok;
    auto report = reports.recv_until(*deadline, &status);
    closed = status == RecvStatus::Disconnected;
    return report;
  }
};

struct PendingReport {
  std::string path;  // as last reported
  WatchClock::Instant deadline;
};

// One entry per file (by its NFC text), however many reports arrived.
class PendingReports {
 public:
  void add(std::string path, WatchClock::Instant now) {
    std::string key = path_key(path);
    pending_.insert_or_assign(std::move(key), PendingReport{std::move(path), now + watch_quiet_time});
  }

  [[nodiscard]] std::optional<WatchClock::Instant> earliest() const {
    std::optional<WatchClock::Instant> first;
    for (const auto& [key, report] : pending_) {
      if (!first || report.deadline < *first) first = report.deadline;
    }
    return first;
  }

  // The paths whose deadline is `now` or earlier, removed from the map, earliest first.
  [[nodiscard]] std::vector<std::string> take_due(WatchClock::Instant now) {
    std::vector<PendingReport> due;
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (it->second.deadline <= now) {
        due.push_back(std::move(it->second));
        it = pending_.erase(it);
      } else {
        ++it;
      }
    }
    std::ranges::sort(due, {}, &PendingReport::deadline);
    std::vector<std::string> paths;
    for (auto& report : due) paths.push_back(std::move(report.path));
    return paths;
  }

 private:
  std::unordered_map<std::string, PendingReport> pending_;
};

std::vector<std::string> tabs_of_path(const std::vector<Tab>& tabs, std::string_view path) {
  std::vector<std::string> ids;
  for (const Tab& tab : tabs) {
    if (tab.path && same_path(*tab.path, path)) ids.push_back(tab.id);
  }
  return ids;
}

bool is_refusal_code(const std::optional<ControlError>& error) {
  return error && (error->code == ErrorCode::FileTooLarge || error->code == ErrorCode::FileNotText);
}

bool is_familiar(const Tab& tab, const std::string& text) {
  return tab.written_text == text || tab.disk_text == text || tab.requested_text == text;
}

}  // namespace

WatchClock& system_watch_clock() {
  static SystemWatchClock clock;
  return clock;
}

void watcher_event_loop(Receiver<std::string> reports, WatchShell& shell) {
  watcher_event_loop(std::move(reports), shell, system_watch_clock(), read_document_file);
}

void watcher_event_loop(Receiver<std::string> reports, WatchShell& shell, WatchClock& clock,
                        const DocumentReader& read) {
  PendingReports pending;
  while (true) {
    bool closed = false;
    auto report = clock.next_report(reports, pending.earliest(), closed);
    if (closed) return;
    const auto now = clock.now();
    if (report) pending.add(std::move(*report), now);
    for (const auto& path : pending.take_due(now)) handle_changed_path(shell, path, read);
  }
}

void handle_changed_path(WatchShell& shell, std::string_view path, const DocumentReader& read) {
  // Taken under the first lock: the tabs of the file with their write counters.
  std::vector<std::pair<std::string, std::uint64_t>> snapshot;
  bool look = false;
  shell.with_main_lock([&](WatchShell::Locked& locked) {
    std::vector<Tab>& tabs = locked.tabs();
    const std::vector<std::string> ids = tabs_of_path(tabs, path);
    if (!ids.empty()) {
      if (!sys::stat(path)) {
        mark_deleted_on_disk(tabs, ids);
      } else {
        for (const auto& id : ids) {
          if (auto entry = tab_writes(tabs, id)) snapshot.push_back(std::move(*entry));
        }
        look = true;
      }
    }
    locked.send_tab_state();
  });
  if (!look) return;

  // Without any lock: the file may be large, or on a slow share.
  const IoResult<DocumentRead> result = read(path);

  std::vector<WatchOutcome> outcomes;
  shell.with_main_lock([&](WatchShell::Locked& locked) {
    std::vector<Tab>& tabs = locked.tabs();
    // A tab that closed, changed its file or finished a write while the file was read is left
    // alone: the write's own outcome tells the tab what the file holds.
    const auto usable = [&](const std::pair<std::string, std::uint64_t>& entry) -> Tab* {
      Tab* tab = find_tab(tabs, entry.first);
      if (!tab || !tab->path || !same_path(*tab->path, path) || tab->writes != entry.second) return nullptr;
      return tab;
    };
    std::vector<DocumentEvent::External> externals;

    if (!result) {
      const IoError& error = result.error();
      if (error.is(ENOENT)) {
        // Gone between the stat and the read.
        std::vector<std::string> ids;
        for (const auto& entry : snapshot) ids.push_back(entry.first);
        mark_deleted_on_disk(tabs, ids);
      } else if (refused_of(error)) {
        const ControlError refusal = control_error_from_io(error);
        bool told = false;
        for (const auto& entry : snapshot) {
          Tab* tab = usable(entry);
          if (!tab || !refused_read_blocks_write(tab->disk_size, path, error)) continue;
          // Several tabs of one file, and the same refusal found again, give one message.
          if (tab->error != refusal && !told) {
            outcomes.emplace_back(Message{tab->id, refusal});
            told = true;
          }
          tab->error = refusal;
        }
      }
    } else {
      for (const auto& entry : snapshot) {
        Tab* tab = usable(entry);
        if (!tab) continue;
        if (is_refusal_code(tab->error)) tab->error.reset();  // readable again
        tab->disk_size = file_size(*tab->path);
        const bool was_deleted = std::exchange(tab->deleted_on_disk, false);
        const bool familiar = is_familiar(*tab, result->text);
        if (familiar && was_deleted && tab->failed_text) {
          // The file came back with what the tab knows; the failed write can reach it now.
          outcomes.emplace_back(WritePending{tab->id, result->format});
          continue;
        }
        tab->failed_text.reset();
        tab->pending_seq.reset();
        if (familiar) continue;
        DocumentOutcome change = take_outside_change(*tab, *result);
        if (const auto* external = change.as<DocumentEvent::External>()) externals.push_back(*external);
      }
    }

    locked.send_tab_state();
    const std::vector<std::string>& closing = locked.closing();
    for (const auto& external : externals) locked.send_external_text(closing, external);
  });

  for (const auto& outcome : outcomes) shell.handle_doc_outcome(outcome);
}

}  // namespace tv
