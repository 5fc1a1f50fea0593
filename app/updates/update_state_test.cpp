#include "app/updates/update_state.h"

#include <gtest/gtest.h>

#include <limits>

#include "app/testing/test_shell.h"

namespace tv::app {
namespace {

using testing::bare_shell;

TEST(UpdateStateMessage, AnEmptyRecordIsIdleWithEveryOptionalMemberNull) {
  const auto shell = bare_shell();
  EXPECT_EQ(update_state_message(*shell).dump(),
            R"({"type":"updateState","mode":null,"state":"idle","current":"1.0.1","version":null,"notes":null,)"
            R"("notesDe":null,"progress":null,"error":null,"errorCode":null,"lastCheck":null,"canInstall":false,)"
            R"("downloadUrl":"https://tessaravine.app/#download"})");
}

TEST(UpdateStateMessage, CopiesTheRecordAndTheMode) {
  const auto shell = bare_shell();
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

  lock(shell->update_status)->progress = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(update_state_message(*shell)["progress"], nullptr);
}

}  // namespace
}  // namespace tv::app
