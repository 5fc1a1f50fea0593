#pragma once
// The watcher event loop, body of thread `tessaravine-watch`: turns the file watcher's raw
// reports (changed paths, from the system watcher and from polling alike) into decisions about
// tabs. A burst of reports for one file is merged until the file has been quiet for 75 ms; then
// the file is looked at once, compared with every tab that shows it, and the shell and the page
// learn what happened: the file was deleted, became unreadable or readable again, holds text
// another program wrote, or came back after a deletion with the text a tab still had to write.
//
// The loop reaches the document shell only through `WatchShell`, the few shell services it
// calls, so that it runs against a fake shell in tests; `WatchClock` gives it the time and the
// waits, so that tests run it on a virtual clock.

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/base/channel.h"
#include "core/base/control_error.h"
#include "core/base/os_error.h"
#include "core/documents/document_file.h"
#include "core/documents/tab.h"
#include "core/documents/tab_write.h"

namespace tv {

// How long a file must be quiet before it is looked at.
inline constexpr std::chrono::milliseconds watch_quiet_time{75};

// A tab learns that its file cannot be read (too large, not text): the user is told once.
struct Message {
  std::string tab_id;
  ControlError error;
  friend bool operator==(const Message&, const Message&) = default;
};

// A deleted file came back with the text a tab knows while the tab still holds text it could not
// write: that text is written now, in the format just read.
struct WritePending {
  std::string tab_id;
  TextFormat format;
  friend bool operator==(const WritePending&, const WritePending&) = default;
};

using WatchOutcome = std::variant<Message, WritePending>;

// The document shell's services that the loop calls.
class WatchShell {
 public:
  // The shell while its main lock is held.
  class Locked {
   public:
    [[nodiscard]] virtual std::vector<Tab>& tabs() = 0;
    // The ids of the tabs being closed.
    [[nodiscard]] virtual const std::vector<std::string>& closing() = 0;
    // Sends the page the tab state, unless it equals the last one sent.
    virtual void send_tab_state() = 0;
    // Sends the page "external" for the outcome; with the reason "close" when its tab is among
    // `closing`.
    virtual void send_external_text(std::span<const std::string> closing, const DocumentEvent::External& outcome) = 0;

   protected:
    ~Locked() = default;
  };

  virtual ~WatchShell() = default;
  // Runs `work` under the shell's main lock.
  virtual void with_main_lock(const std::function<void(Locked&)>& work) = 0;
  // Acts on a message or pending-write outcome; called without any lock (it takes the shell's write
  // lock and main lock itself).
  virtual void handle_doc_outcome(const WatchOutcome& outcome) = 0;
};

// The loop's time and its waits for reports.
class WatchClock {
 public:
  using Instant = std::chrono::steady_clock::time_point;
  virtual ~WatchClock() = default;
  [[nodiscard]] virtual Instant now() = 0;
  // The next report, waiting until `deadline` (without limit for none). None when the wait ran
  // out, or when the channel is closed, which sets `closed`.
  [[nodiscard]] virtual std::optional<std::string> next_report(Receiver<std::string>& reports,
                                                               std::optional<Instant> deadline, bool& closed) = 0;
};

// The monotonic clock of the system and the channel's own waits.
[[nodiscard]] WatchClock& system_watch_clock();

using DocumentReader = std::function<IoResult<DocumentRead>(std::string_view path)>;

// Runs until every sender of `reports` is gone; pending reports are then dropped.
void watcher_event_loop(Receiver<std::string> reports, WatchShell& shell);
// The same with another clock and another reader of documents (`read_document_file`).
void watcher_event_loop(Receiver<std::string> reports, WatchShell& shell, WatchClock& clock,
                        const DocumentReader& read);

// Looks at one file whose reports have come to rest, and tells its tabs.
void handle_changed_path(WatchShell& shell, std::string_view path, const DocumentReader& read);

}  // namespace tv
