/*
 * Pins down the message text and the two changes of the update-status record. The tests put a
 * record in place, call one function and compare the result, mostly as a whole, so a member that
 * is forgotten, renamed or left stale shows up. The message tests compare dumped JSON, the offer
 * test compares the record and the queued message, and the failure test works on plain records
 * without a shell.
 */
#include "app/updates/update_state.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <limits>
#include <mutex>

#include "app/testing/test_shell.h"

namespace tv::app {
namespace {

using testing::bare_shell;

TEST(UpdateStateMessage, AnEmptyRecordIsIdleWithEveryOptionalMemberNull) {
  const auto shell = bare_shell();
  // Comparing the dumped text also fixes the order of the members, and shows that an absent value
  // is sent as null and not left out. The empty `state` string becomes "idle" on the way.
  EXPECT_EQ(update_state_message(*shell).dump(),
            R"({"type":"updateState","mode":null,"state":"idle","current":"1.0.1","version":null,"notes":null,)"
            R"("notesDe":null,"progress":null,"error":null,"errorCode":null,"lastCheck":null,"canInstall":false,)"
            R"("downloadUrl":"https://tessaravine.app/#download"})");
}

TEST(UpdateStateMessage, CopiesTheRecordAndTheMode) {
  const auto shell = bare_shell();
  // The mode lives in the settings and the rest in the status record, so the two are written under
  // different locks.
  lock(shell->state)->settings.update_mode = "automatic";
  *lock(shell->update_status) = UpdateStatus{.progress = 0.25,
                                             .version = "1.1.0",
                                             .notes = "Faster.",
                                             .notes_de = "Schneller.",
                                             .error = std::nullopt,
                                             .last_check = "2024-05-01T10:00:00Z",
                                             .state = "downloading",
                                             .error_code = std::nullopt};
  EXPECT_EQ(
      update_state_message(*shell).dump(),
      R"({"type":"updateState","mode":"automatic","state":"downloading","current":"1.0.1","version":"1.1.0",)"
      R"("notes":"Faster.","notesDe":"Schneller.","progress":0.25,"error":null,"errorCode":null,)"
      R"("lastCheck":"2024-05-01T10:00:00Z","canInstall":false,"downloadUrl":"https://tessaravine.app/#download"})");

  // NaN is a present value, so the optional's own test lets it through and only the finite check
  // turns it into null.
  lock(shell->update_status)->progress = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(update_state_message(*shell)["progress"], nullptr);
}

TEST(UpdateStateMessage, ACopyThatInstallsItselfNeedsNoDownloadPage) {
  const auto shell = bare_shell();
  // Uses up the shell's once flag with a fixed answer. A later `call_once` on the same flag does
  // not run its function, so the kind stored here stands wherever the test runs.
  std::call_once(shell->install_kind_once, [&] { shell->install_kind = InstallKind::CanInstall; });
  const Json message = update_state_message(*shell);
  EXPECT_EQ(message["canInstall"], true);
  EXPECT_EQ(message["downloadUrl"], nullptr);
}

TEST(SetUpdateAvailable, OffersTheUpdateWithItsNotesAndNoError) {
  // The record starts as a failed update to 1.0.9 with progress and both error members set, so
  // that each reset has something to clear. `last_check` has to come through unchanged.
  const auto shell = bare_shell();
  *lock(shell->update_status) = UpdateStatus{.progress = 0.5,
                                             .version = "1.0.9",
                                             .notes = std::nullopt,
                                             .notes_de = "Alt.",
                                             .error = "It broke.",
                                             .last_check = "2024-05-01T10:00:00Z",
                                             .state = "error",
                                             .error_code = "failed"};
  set_update_available(
      *shell,
      OfferedUpdate{
          .version = "1.1.0", .notes = "Faster.", .raw_json = Json{{"version", "1.1.0"}, {"notes_de", "Schneller."}}},
      "available");
  // The defaulted `==` compares each member, so anything left over from 1.0.9 fails here, "Alt."
  // in the German notes included.
  EXPECT_EQ(*lock(shell->update_status), (UpdateStatus{.progress = std::nullopt,
                                                       .version = "1.1.0",
                                                       .notes = "Faster.",
                                                       .notes_de = "Schneller.",
                                                       .error = std::nullopt,
                                                       .last_check = "2024-05-01T10:00:00Z",
                                                       .state = "available",
                                                       .error_code = std::nullopt}));
  // One offer sends exactly one message. It equals a message built afterwards from the same
  // record, which shows that it was composed after the change and not before.
  const auto queue = testing::queued_messages(*shell);
  ASSERT_EQ(queue.size(), 1U);
  EXPECT_EQ(queue[0].dump(), update_state_message(*shell).dump());

  // German notes only from a text member of a release object.
  for (const Json& release : {Json{{"notes_de", 3}}, Json::array({"notes_de"}), Json{}}) {
    // The number fails the text check, while the array and the empty value already fail the object
    // check. In the first round the record still holds "Schneller." from the offer above, so that
    // round also proves that old German notes are overwritten and not kept.
    set_update_available(*shell, OfferedUpdate{.version = "1.2.0", .notes = std::nullopt, .raw_json = release},
                         "ready");
    EXPECT_EQ(lock(shell->update_status)->notes_de, std::nullopt) << release.dump();
    EXPECT_EQ(lock(shell->update_status)->state, "ready");
  }
}

TEST(SetUpdateError, GivesEachFailureItsCodeAndText) {
  using Kind = UpdaterError::Kind;
  struct Case {
    UpdaterError error;
    std::string code;
    std::string text;
  };
  // The last two cases share the code "failed" and differ in where the detail comes from: `io` for
  // the file system, `text` for the rest. A new kind needs a row here.
  const std::vector<Case> cases{
      {{.kind = Kind::NoUpdate}, "noUpdate", "The update server has no update for this system."},
      {{.kind = Kind::Unreachable}, "unreachable", "Tessaravine could not reach the update server."},
      {{.kind = Kind::BadSignature},
       "badSignature",
       "The update has no valid signature, so Tessaravine did not install it."},
      {{.kind = Kind::FileSystem, .io = IoError::from_errno(ENOSPC)},
       "failed",
       "The update failed: No space left on device"},
      {{.kind = Kind::Other, .text = "the archive holds no program"},
       "failed",
       "The update failed: the archive holds no program"},
  };
  for (const Case& c : cases) {
    // A fresh record for each case, so a code or text from the case before cannot satisfy the
    // checks.
    UpdateStatus status{.state = "downloading"};
    set_update_error(status, c.error);
    // An empty optional never equals a string, so this also fails when no code was set.
    EXPECT_EQ(status.error_code, c.code);
    EXPECT_EQ(status.error, c.text);
    EXPECT_EQ(status.state, "downloading") << "the caller sets the state";
  }
}

}  // namespace
}  // namespace tv::app
