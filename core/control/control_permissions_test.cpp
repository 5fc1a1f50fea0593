/*
 * Checks the permission rule without a running application. A table of requests goes through
 * `check_request_permissions` with a fake `ControlApi`, and each row compares both the reply and
 * the exact sequence of permission keys asked for. The small helpers build the expected refusals
 * around id 7, the id the table loop passes in. A second test compares a refusal as serialized
 * text, where member order counts.
 */
#include "core/control/control_permissions.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace tv {
namespace {

// Counts what the rule asks; every key in `off` is off.
class CountingApi final : public ControlApi {
 public:
  // `std::less<>` lets the set be searched with a `string_view`, without building a string for
  // each question.
  explicit CountingApi(std::set<std::string, std::less<>> off) : off_(std::move(off)) {}
  // The failure is recorded without stopping the test, so the function still has to return some
  // value.
  std::expected<Json, ControlError> handle(ControlMethod, const Json&) override {
    ADD_FAILURE() << "the rule never runs a method";
    return Json(nullptr);
  }
  bool is_allowed(std::string_view key) override {
    // Recorded before the answer is given, so a key that is refused appears in the list too. It is
    // stored as a string of its own and does not depend on how long the caller's view lives.
    asked.emplace_back(key);
    return !off_.contains(key);
  }
  // A vector keeps order and repeats, so a key asked twice or too early shows up as a difference.
  std::vector<std::string> asked;

 private:
  std::set<std::string, std::less<>> off_;
};

// The shape of a refusal by permission: besides the message it carries a code and, as `action`,
// the key that is off.
Json refused(std::string_view message, std::string_view action) {
  return Json{{"id", 7}, {"error", {{"message", message}, {"code", "permissionDenied"}, {"action", action}}}};
}
// `words` is what the user reads and `action` the permission key. They can differ: "set-text"
// stands for `setText`, and "open --right" for `arrange`.
Json turned_off(std::string_view words, std::string_view action) {
  return refused("'" + std::string(words) +
                     "' is turned off in Tessaravine Settings, Agent permissions. Ask the user to turn it on.",
                 action);
}
// These refusals carry neither code nor action, because no permission could be turned on to allow
// the change.
Json user_only(std::string_view message) {
  return Json{{"id", 7}, {"error", {{"message", message}}}};
}

const std::set<std::string, std::less<>> none_off;
// For rows that must get through without asking: with all these keys off, asking for one of them
// would turn the expected pass into a refusal. A key missing from this list counts as on, so a new
// permission belongs here as well.
const std::set<std::string, std::less<>> all_off = [] {
  std::set<std::string, std::less<>> keys;
  for (const auto* key : {"open",    "arrange",   "new",      "tabs",   "focus",   "close",  "save",   "read",
                          "outline", "selection", "replace",  "insert", "setText", "scroll", "select", "theme",
                          "window",  "width",     "settings", "set",    "keymap",  "zoom",   "rename", "mode"}) {
    keys.emplace(key);
  }
  return keys;
}();

// Spelled out here, while the rule takes its text from the agent setting table, so a change of
// wording there has to be repeated here. The same holds for the update message below.
constexpr std::string_view flash_message =
    "Only the user can turn off the highlight of agent changes. Ask the user to open Tessaravine Settings, "
    "Appearance, Advanced.";
constexpr std::string_view update_message =
    "Only the user can change how Tessaravine updates. Ask the user to open Tessaravine Settings, Updates.";

// The rows also fix the order of the checks. Permissions come first, then `agentPermissions`, then
// settings that are always the user's, and last those refused only when zero. So
// `{"flashSeconds":0,"updateMode":"manual"}` gets the update message although `flashSeconds`
// stands first.
TEST(ControlPermissions, RuleTable) {
  using M = ControlMethod;
  using O = ControlEditorOp;
  // One request, the switches that are off for it, and both expected outcomes.
  struct Case {
    const char* what;
    bool trusted;
    M method;
    std::optional<O> op;
    // JSON text rather than a value, so each row shows the members in the order in which they are
    // asked.
    const char* params;
    std::set<std::string, std::less<>> off;
    std::optional<Json> reply;  // none: the method runs
    // Ends with the refused key when a permission is off, since nothing is asked after it. Where
    // only the user may make the change, it lists every needed key, because those were all allowed
    // first.
    std::vector<std::string> asked;
  };
  // Two rows traced: `{"zoom":1,"contentWidth":500,"showLogo":true}` needs zoom, width and set.
  // With width off, zoom passes, width refuses and set is never asked, which leaves {"zoom",
  // "width"}. In `{"bogus":1,"showLogo":true,"zoom":1}` the first two members both need set, which
  // is asked once, so the list is {"set", "zoom"}. For `flashSeconds`, 0, 0.0 and -0.0 all compare
  // equal to zero and are refused, while the string "0" is not a number and passes this rule.
  const std::vector<Case> cases{
      {"ping needs nothing", false, M::Ping, {}, "{}", all_off, {}, {}},
      {"resolveTab needs nothing", false, M::ResolveTab, {}, "{}", all_off, {}, {}},
      {"debug needs nothing", false, M::Debug, {}, "{}", all_off, {}, {}},
      {"open", false, M::Open, {}, R"({"paths":[]})", none_off, {}, {"open"}},
      {"open off", false, M::Open, {}, "{}", {"open"}, turned_off("open", "open"), {"open"}},
      {"open with a place asks arrange first",
       false,
       M::Open,
       {},
       R"({"place":null})",
       none_off,
       {},
       {"arrange", "open"}},
      {"arrange off names its command words",
       false,
       M::Open,
       {},
       R"({"place":"right"})",
       {"arrange"},
       turned_off("open --right", "arrange"),
       {"arrange"}},
      {"trusted open skips the rule", true, M::Open, {}, R"({"place":"right"})", all_off, {}, {}},
      {"trusted window skips the rule", true, M::Window, {}, R"({"action":"show"})", all_off, {}, {}},
      {"trusted listTabs does not", true, M::ListTabs, {}, "{}", {"tabs"}, turned_off("tabs", "tabs"), {"tabs"}},
      {"window", false, M::Window, {}, "{}", {"window"}, turned_off("window", "window"), {"window"}},
      {"new", false, M::New, {}, "{}", {"new"}, turned_off("new", "new"), {"new"}},
      {"focusTab", false, M::FocusTab, {}, "{}", {"focus"}, turned_off("focus", "focus"), {"focus"}},
      {"closeTab", false, M::CloseTab, {}, "{}", none_off, {}, {"close"}},
      {"save", false, M::Save, {}, "{}", none_off, {}, {"save"}},
      {"setTheme", false, M::SetTheme, {}, "{}", none_off, {}, {"theme"}},
      {"setContentWidth", false, M::SetContentWidth, {}, "{}", none_off, {}, {"width"}},
      {"getSettings", false, M::GetSettings, {}, "{}", none_off, {}, {"settings"}},
      {"rename", false, M::Rename, {}, "{}", none_off, {}, {"rename"}},
      {"setViewMode", false, M::SetViewMode, {}, "{}", {"mode"}, turned_off("mode", "mode"), {"mode"}},
      {"editor read", false, M::Editor, O::Read, "{}", none_off, {}, {"read"}},
      {"editor outline", false, M::Editor, O::Outline, "{}", none_off, {}, {"outline"}},
      {"editor getSelection", false, M::Editor, O::GetSelection, "{}", none_off, {}, {"selection"}},
      {"editor replace", false, M::Editor, O::Replace, "{}", none_off, {}, {"replace"}},
      {"editor insert", false, M::Editor, O::Insert, "{}", none_off, {}, {"insert"}},
      {"editor setText off names set-text",
       false,
       M::Editor,
       O::SetText,
       "{}",
       {"setText"},
       turned_off("set-text", "setText"),
       {"setText"}},
      {"editor scrollTo", false, M::Editor, O::ScrollTo, "{}", none_off, {}, {"scroll"}},
      {"editor setSelection", false, M::Editor, O::SetSelection, "{}", none_off, {}, {"select"}},
      {"editor flush needs nothing", false, M::Editor, O::Flush, "{}", all_off, {}, {}},
      {"editor without an op needs nothing", false, M::Editor, {}, "{}", all_off, {}, {}},
      {"settings: keys in order, the first off refuses",
       false,
       M::UpdateSettings,
       {},
       R"({"zoom":1,"contentWidth":500,"showLogo":true})",
       {"width"},
       turned_off("width", "width"),
       {"zoom", "width"}},
      {"settings: mode and name ask theme once",
       false,
       M::UpdateSettings,
       {},
       R"({"mode":"dark","name":"moos"})",
       none_off,
       {},
       {"theme"}},
      {"settings: unknown keys need set, once",
       false,
       M::UpdateSettings,
       {},
       R"({"bogus":1,"showLogo":true,"zoom":1})",
       none_off,
       {},
       {"set", "zoom"}},
      {"settings: empty object needs set",
       false,
       M::UpdateSettings,
       {},
       "{}",
       {"set"},
       turned_off("set", "set"),
       {"set"}},
      {"settings: keymap has its own text",
       false,
       M::UpdateSettings,
       {},
       R"({"keymap":{}})",
       {"keymap"},
       refused(keymap_refusal_text, "keymap"),
       {"keymap"}},
      {"settings: agentPermissions, even trusted",
       true,
       M::UpdateSettings,
       {},
       R"({"agentPermissions":{}})",
       none_off,
       user_only(agent_permissions_refusal_text),
       {"set"}},
      {"settings: agentPermissions before updateMode",
       false,
       M::UpdateSettings,
       {},
       R"({"updateMode":"manual","agentPermissions":{}})",
       none_off,
       user_only(agent_permissions_refusal_text),
       {"set"}},
      {"settings: updateMode is the user's",
       false,
       M::UpdateSettings,
       {},
       R"({"updateMode":null})",
       none_off,
       user_only(update_message),
       {"set"}},
      {"settings: the permission comes before updateMode",
       false,
       M::UpdateSettings,
       {},
       R"({"updateMode":"manual"})",
       {"set"},
       turned_off("set", "set"),
       {"set"}},
      {"settings: updateMode before flashSeconds",
       false,
       M::UpdateSettings,
       {},
       R"({"flashSeconds":0,"updateMode":"manual"})",
       none_off,
       user_only(update_message),
       {"set"}},
      {"settings: flashSeconds 0",
       false,
       M::UpdateSettings,
       {},
       R"({"flashSeconds":0})",
       none_off,
       user_only(flash_message),
       {"set"}},
      {"settings: flashSeconds 0.0",
       false,
       M::UpdateSettings,
       {},
       R"({"flashSeconds":0.0})",
       none_off,
       user_only(flash_message),
       {"set"}},
      {"settings: flashSeconds -0.0",
       false,
       M::UpdateSettings,
       {},
       R"({"flashSeconds":-0.0})",
       none_off,
       user_only(flash_message),
       {"set"}},
      {"settings: flashSeconds 1", false, M::UpdateSettings, {}, R"({"flashSeconds":1})", none_off, {}, {"set"}},
      {"settings: flashSeconds \"0\"", false, M::UpdateSettings, {}, R"({"flashSeconds":"0"})", none_off, {}, {"set"}},
  };
  for (const auto& c : cases) {
    // A new object for each row, so the list of asked keys starts empty.
    CountingApi api(c.off);
    const auto reply = check_request_permissions(c.trusted, Json(7), c.method, c.op, Json::parse(c.params), api);
    // An empty reply means that the request may go on, so a row without a reply passes only if
    // nothing was refused.
    EXPECT_EQ(reply, c.reply) << c.what;
    // Catches what the reply alone would hide, such as a needless question that happened to be
    // answered with yes.
    EXPECT_EQ(api.asked, c.asked) << c.what;
  }
}

// Clients see the text, so the order is fixed as id, then error with message, code and action. The
// id here is a string and must come back as one.
TEST(ControlPermissions, RefusalKeepsTheWireOrderAndTheId) {
  EXPECT_EQ(json_line(permission_refusal(Json("abc"), "setText")),
            R"({"id":"abc","error":{"message":"'set-text' is turned off in Tessaravine Settings, Agent )"
            R"(permissions. Ask the user to turn it on.","code":"permissionDenied","action":"setText"}})"
            "\n");
  // A key with no row of its own is quoted as it stands.
  EXPECT_EQ(permission_refusal(nullptr, "other")["error"]["message"],
            "'other' is turned off in Tessaravine Settings, Agent permissions. Ask the user to turn it on.");
}

}  // namespace
}  // namespace tv
