// The check and download jobs against a loopback HTTPS server, with signatures of the reference
// signer.

#include "app/updates/update_jobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include <filesystem>
#include <thread>

#include "app/testing/update_fixture.h"
#include "app/testing/update_shell.h"
#include "app/updates/pending_update.h"
#include "app/updates/update_command.h"
#include "core/testing/files.h"
#include "core/testing/temp_dir.h"

namespace tv::app {
namespace {

using testing::HttpsTestServer;
using testing::SigningKey;
using testing::TestCa;
using testing::update_messages;
using testing::update_shell;
using tv::testing::TempDir;

// Runs the check and download jobs on the test's own thread against a local HTTPS server, then
// judges them by the messages the shell recorded, the update or package it holds and the files
// left on disk. A test first sets the routes, usually through serve(), then builds a shell, runs
// the job and reads the results. The server, the CAs and the signing key are shared by the whole
// suite, while the routes and the process-wide updater configuration are set again before every
// test. The gate tests at the end need no server and feed made-up times to ProgressGate.
class UpdateJobsTest : public ::testing::Test {
 protected:
  // The server is built from ca_, so ca_ has to exist first. stranger_ca_ signs nothing here; it
  // serves as a trust anchor that does not match the server.
  static void SetUpTestSuite() {
    ca_ = new TestCa();
    stranger_ca_ = new TestCa();
    server_ = new HttpsTestServer(*ca_);
    key_ = new SigningKey();
  }
  // The server goes before the CA it was built from.
  static void TearDownTestSuite() {
    delete server_;
    delete ca_;
    delete stranger_ca_;
    delete key_;
  }

  // The server outlives a test, so its routes are emptied here; otherwise a manifest of an earlier
  // test could still answer.
  void SetUp() override {
    server_->set_routes(Json::object());
    set_updater_config_for_tests(config());
  }
  // The replaced configuration holds for the whole process. Without this reset, later tests would
  // go on using an endpoint of this suite's server.
  void TearDown() override { set_updater_config_for_tests(std::nullopt); }

  // Returns a new value on every call, so a table case can change one field without touching the
  // next case. The running version is 1.0.1, which makes 1.0.0 older and 1.0.2 and 1.1.0 newer in
  // the tests below.
  [[nodiscard]] tvfw::UpdaterConfig config() const {
    return tvfw::UpdaterConfig{.endpoint = server_->url("/2DBCFFBFB5997789/latest.json"),
                               .pubkey = key_->config_pubkey(),
                               .require_signed_version = true,
                               .current_version = "1.0.1",
                               .platform = "linux-x86_64",
                               .ca_file = ca_->ca()};
  }

  // A package file of `size` bytes signed for `signed_version`; its signature in Base64.
  std::string package(const std::string& name, std::size_t size, const std::string& signed_version) {
    std::string bytes(size, '\0');
    // The content depends on the size alone: 10 bytes give "abcdefghij", 11 bytes give the same
    // plus "k", and byte 26 starts again at "a". Two packages of different size therefore never
    // have the same bytes.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 26);
    tv::testing::write_file(files_.file(name), bytes);
    // The signature also covers this comment text with the version, so a caller can sign good
    // bytes for a version other than the one the manifest names.
    return testing::base64(key_->sign(files_.file(name), "timestamp:1\tversion:" + signed_version));
  }

  static Json manifest(const std::string& version, const std::string& url, const std::string& signature,
                       const std::string& platform = "linux-x86_64") {
    // The markup in the notes is there to show that it reaches the page unchanged, and notes_de is
    // the source of the page's "notesDe".
    Json release = {{"version", version},
                    {"notes", "New <script>alert(1)</script> things"},
                    {"pub_date", "2026-12-01T00:00:00Z"},
                    {"platforms", Json::object()},
                    {"notes_de", "Neues"}};
    // Only the one platform is listed, so passing another name gives a manifest with no entry for
    // the configured linux-x86_64.
    release["platforms"][platform] = {{"url", url}, {"signature", signature}};
    return release;
  }

  // Routes the manifest and the package, and returns the update the check offers.
  OfferedUpdate serve(const std::string& version, const Json& package_route, const std::string& signature) {
    // The new routes replace the old ones altogether, so after a second call the manifest and
    // package of the first are no longer served.
    Json routes = Json::object();
    routes["/2DBCFFBFB5997789/latest.json"] = {
        {"body", manifest(version, server_->url("/pkg.tar.gz"), signature).dump()}};
    routes["/pkg.tar.gz"] = package_route;
    server_->set_routes(routes);
    // Built from the same arguments as the served body, so raw_json equals what a real check would
    // have parsed. A test can call download_update with it directly, without a check before.
    return OfferedUpdate{.version = version,
                         .notes = "New <script>alert(1)</script> things",
                         .raw_json = manifest(version, server_->url("/pkg.tar.gz"), signature)};
  }

  static TestCa* ca_;
  static TestCa* stranger_ca_;
  static HttpsTestServer* server_;
  static SigningKey* key_;
  // The jobs write under data_, while the served packages lie in files_. Keeping them apart lets a
  // test list the job's output without finding its own input there.
  TempDir data_;
  TempDir files_;
};
TestCa* UpdateJobsTest::ca_ = nullptr;
TestCa* UpdateJobsTest::stranger_ca_ = nullptr;
HttpsTestServer* UpdateJobsTest::server_ = nullptr;
SigningKey* UpdateJobsTest::key_ = nullptr;

// Each case changes the configuration or the routes and expects exactly two messages, "checking"
// and the outcome. Both a usable answer and a failure must leave lastCheck set.
TEST_F(UpdateJobsTest, ACheckEndsInTheStateAndCodeOfWhatTheServerAnswered) {
  const std::string endpoint = "/2DBCFFBFB5997789/latest.json";
  // The same version as the running one, so a check that gets this far ends in "upToDate". The
  // signature text is no obstacle to a check: the cases with other versions carry it too and still
  // end in "available".
  const std::string good = manifest("1.0.1", server_->url("/p"), "c2ln").dump();
  struct Case {
    std::string name;
    Json routes;
    std::function<void(tvfw::UpdaterConfig&)> configure;
    std::string state;
    std::optional<std::string> code;
    std::optional<std::string> version;
  };
  const auto none = [](tvfw::UpdaterConfig&) {};
  // "noUpdate" stands for an answer that came but offers nothing usable, "unreachable" for a
  // connection, certificate or redirect that failed. Five redirects are followed: /r1 to /r5 reach
  // the manifest, while starting at /r0 makes it six and fails. The oversize body is 3000 spaces
  // before a valid manifest, so it is the limit of 2048 that refuses it and not the JSON syntax.
  // An older release such as 1.0.0 is still offered as "available".
  const std::vector<Case> cases{
      {"same version", {{endpoint, {{"body", good}}}}, none, "upToDate", std::nullopt, std::nullopt},
      {"older version",
       {{endpoint, {{"body", manifest("1.0.0", server_->url("/p"), "c2ln").dump()}}}},
       none,
       "available",
       std::nullopt,
       "1.0.0"},
      {"newer version",
       {{endpoint, {{"body", manifest("1.1.0", server_->url("/p"), "c2ln").dump()}}}},
       none,
       "available",
       std::nullopt,
       "1.1.0"},
      {"redirect to https",
       {{"/moved", {{"redirect", server_->url(endpoint)}}}, {endpoint, {{"body", good}}}},
       [&](tvfw::UpdaterConfig& c) { c.endpoint = server_->url("/moved"); },
       "upToDate",
       std::nullopt,
       std::nullopt},
      {"five redirects",
       {{"/r1", {{"redirect", server_->url("/r2")}}},
        {"/r2", {{"redirect", server_->url("/r3")}}},
        {"/r3", {{"redirect", server_->url("/r4")}}},
        {"/r4", {{"redirect", server_->url("/r5")}}},
        {"/r5", {{"redirect", server_->url(endpoint)}}},
        {endpoint, {{"body", good}}}},
       [&](tvfw::UpdaterConfig& c) { c.endpoint = server_->url("/r1"); },
       "upToDate",
       std::nullopt,
       std::nullopt},
      {"six redirects",
       {{"/r0", {{"redirect", server_->url("/r1")}}},
        {"/r1", {{"redirect", server_->url("/r2")}}},
        {"/r2", {{"redirect", server_->url("/r3")}}},
        {"/r3", {{"redirect", server_->url("/r4")}}},
        {"/r4", {{"redirect", server_->url("/r5")}}},
        {"/r5", {{"redirect", server_->url(endpoint)}}},
        {endpoint, {{"body", good}}}},
       [&](tvfw::UpdaterConfig& c) { c.endpoint = server_->url("/r0"); },
       "error",
       "unreachable",
       std::nullopt},
      {"manifest 404", Json::object(), none, "error", "noUpdate", std::nullopt},
      {"not JSON", {{endpoint, {{"body", "<html>"}}}}, none, "error", "noUpdate", std::nullopt},
      {"no entry for this platform",
       {{endpoint, {{"body", manifest("1.1.0", server_->url("/p"), "c2ln", "darwin-x86_64").dump()}}}},
       none,
       "error",
       "noUpdate",
       std::nullopt},
      {"oversize manifest",
       {{endpoint, {{"body", std::string(3000, ' ') + good}}}},
       [](tvfw::UpdaterConfig& c) { c.manifest_limit = 2048; },
       "error",
       "noUpdate",
       std::nullopt},
      {"refused connection", Json::object(),
       [](tvfw::UpdaterConfig& c) { c.endpoint = "https://127.0.0.1:1/latest.json"; }, "error", "unreachable",
       std::nullopt},
      {"redirect to http",
       {{"/moved", {{"redirect", server_->http_url(endpoint)}}}, {endpoint, {{"body", good}}}},
       [&](tvfw::UpdaterConfig& c) { c.endpoint = server_->url("/moved"); },
       "error",
       "unreachable",
       std::nullopt},
      {"unknown CA",
       {{endpoint, {{"body", good}}}},
       [&](tvfw::UpdaterConfig& c) { c.ca_file = stranger_ca_->ca(); },
       "error",
       "unreachable",
       std::nullopt},
      {"system CAs only",
       {{endpoint, {{"body", good}}}},
       [](tvfw::UpdaterConfig& c) { c.ca_file.reset(); },
       "error",
       "unreachable",
       std::nullopt},
  };
  for (const auto& c : cases) {
    auto configured = config();
    c.configure(configured);
    // Has to be in place before the job runs, because the job builds its updater from it.
    set_updater_config_for_tests(configured);
    server_->set_routes(c.routes);
    // Mode "notify" makes the check stop at the offer. In "automatic" a newer version would go
    // straight on to the download and add messages.
    const auto shell = update_shell(data_.path(), "notify");
    check_for_update(*shell, true);
    const auto messages = update_messages(*shell);
    ASSERT_EQ(messages.size(), 2U) << c.name;
    EXPECT_EQ(messages[0]["state"], "checking") << c.name;
    const Json& last = messages.back();
    EXPECT_EQ(last["state"], c.state) << c.name;
    // A case without a code or version expects the key to be there with a JSON null, which is how
    // the page sees "none".
    EXPECT_EQ(last["errorCode"], c.code ? Json(*c.code) : Json(nullptr)) << c.name;
    EXPECT_EQ(last["version"], c.version ? Json(*c.version) : Json(nullptr)) << c.name;
    EXPECT_TRUE(last["lastCheck"].is_string()) << c.name;
    // The offer is kept in the shell only for "available"; after the other outcomes a download
    // command must find nothing. The lock is a temporary and is released at the end of the
    // statement.
    EXPECT_EQ(lock_available_update(*shell)->has_value(), c.state == "available") << c.name;
    EXPECT_FALSE(shell->update_busy.load()) << c.name;
  }
}

// Follows one good download of 100'000 bytes through its three results: the messages, the files in
// "update" and the copy in the shell.
TEST_F(UpdateJobsTest, AVerifiedDownloadIsKeptOnDiskAndOfferedAsReady) {
  const auto update = serve("1.0.2", {{"file", files_.file("pkg")}}, package("pkg", 100'000, "1.0.2"));
  const auto shell = update_shell(data_.path(), "notify", InstallKind::CanInstall);
  download_update(*shell, update);

  const auto messages = update_messages(*shell);
  // The number of progress messages in between depends on timing, so only the first and the last
  // are fixed.
  ASSERT_GE(messages.size(), 2U);
  EXPECT_EQ(messages.front()["state"], "downloading");
  EXPECT_EQ(messages.front()["progress"], 0.0);
  EXPECT_EQ(messages.back()["state"], "ready");
  EXPECT_EQ(messages.back()["version"], "1.0.2");
  // Release notes stay text: the page shows them as such.
  EXPECT_EQ(messages.back()["notes"], "New <script>alert(1)</script> things");
  EXPECT_EQ(messages.back()["notesDe"], "Neues");
  const auto requests = server_->requests();
  ASSERT_FALSE(requests.empty());
  // The job was given its update directly, so the package is the last thing it asked the server
  // for.
  EXPECT_EQ(requests.back()["path"], "/pkg.tar.gz");
  EXPECT_EQ(requests.back()["accept"], "application/octet-stream");

  const std::string dir = data_.file("update");
  // The exact list also proves that no temporary file stays behind.
  EXPECT_EQ(tv::testing::names_in(dir), (std::vector<std::string>{"pending.bin", "pending.json"}));
  // The mask leaves only the permission bits, which must be those of the owner and nobody else's.
  EXPECT_EQ(std::filesystem::status(dir).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  EXPECT_EQ(tv::testing::read_file(dir + "/pending.bin"), tv::testing::read_file(files_.file("pkg")));
  const auto record = read_pending_record(*tv::testing::read_file(dir + "/pending.json"));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->version, "1.0.2");
  // The record keeps the whole manifest, not just the version, so the offer can be rebuilt from
  // disk.
  EXPECT_EQ(record->raw_json, update.raw_json);
  ASSERT_TRUE(lock_downloaded_update(*shell)->has_value());
  EXPECT_EQ(lock_downloaded_update(*shell)->value().size(), 100'000U);
}

// Whatever goes wrong, the last message must be "error" with a null progress, and neither the disk
// nor the shell may hold a package.
TEST_F(UpdateJobsTest, AFailedDownloadWritesNothingAndSaysWhy) {
  struct Case {
    std::string name;
    // A function rather than a ready value, because serve() replaces the server's routes: they
    // must be set when the case runs, not when the table is built.
    std::function<OfferedUpdate()> serve_it;
    std::function<void(tvfw::UpdaterConfig&)> configure;
    std::string code;
  };
  const auto none = [](tvfw::UpdaterConfig&) {};
  const std::vector<Case> cases{
      {"404",
       [&] {
         return serve("1.0.2", {{"status", 404}, {"body", "gone"}}, package("a", 10, "1.0.2"));
       },
       none, "unreachable"},
      {"signature of other bytes",
       [&] {
         // The signature is taken from the 10-byte package, but the 11-byte one is served, so a
         // valid signature meets bytes it was not made for.
         const auto signature = package("b", 10, "1.0.2");
         package("c", 11, "1.0.2");
         return serve("1.0.2", {{"file", files_.file("c")}}, signature);
       },
       none, "badSignature"},
      {"signed for another version",
       [&] {
         // The bytes and the signature fit each other; only the signed version 1.0.3 differs from
         // the manifest's 1.0.2, which require_signed_version makes a failure.
         return serve("1.0.2", {{"file", files_.file("d")}}, package("d", 10, "1.0.3"));
       },
       none, "badSignature"},
      {"signature that is no signature",
       [&] {
         return serve("1.0.2", {{"body", "x"}}, "bm90IGEgc2lnbmF0dXJl");
       },
       none, "badSignature"},
      {"announced length over the limit",
       [&] {
         // Correctly signed, so the 5000 bytes fail on the limit of 4096 alone.
         return serve("1.0.2", {{"file", files_.file("e")}}, package("e", 5000, "1.0.2"));
       },
       [](tvfw::UpdaterConfig& c) { c.package_limit = 4096; }, "failed"},
      {"unannounced length over the limit",
       [&] {
         // Without an announced length the limit cannot be judged from the header and has to hold
         // for the bytes that really arrive.
         return serve("1.0.2", {{"file", files_.file("f")}, {"no_length", true}}, package("f", 5000, "1.0.2"));
       },
       [](tvfw::UpdaterConfig& c) { c.package_limit = 4096; }, "failed"},
  };
  for (const auto& c : cases) {
    auto configured = config();
    c.configure(configured);
    set_updater_config_for_tests(configured);
    const auto update = c.serve_it();
    // Each case gets its own folder, so a file left by one cannot be blamed on another.
    const TempDir data;
    const auto shell = update_shell(data.path(), "notify", InstallKind::CanInstall);
    download_update(*shell, update);
    const auto messages = update_messages(*shell);
    ASSERT_FALSE(messages.empty()) << c.name;
    EXPECT_EQ(messages.back()["state"], "error") << c.name;
    EXPECT_EQ(messages.back()["errorCode"], c.code) << c.name;
    EXPECT_EQ(messages.back()["progress"], nullptr) << c.name;
    // The folder may be missing or empty. The existence test comes first because is_empty throws
    // on a missing path.
    EXPECT_FALSE(std::filesystem::exists(data.file("update")) && !std::filesystem::is_empty(data.file("update")))
        << c.name;
    EXPECT_FALSE(lock_downloaded_update(*shell)->has_value()) << c.name;
  }
}

// Twenty chunks over one second would leave time for several quarter-second messages. None may
// appear, since without a length there is no share to compute.
TEST_F(UpdateJobsTest, WithoutALengthTheProgressIsSentAtTheStartAndTheEndOnly) {
  const auto update =
      serve("1.0.2", {{"file", files_.file("pkg")}, {"no_length", true}, {"chunks", 20}, {"drip_seconds", 1}},
            package("pkg", 200'000, "1.0.2"));
  const auto shell = update_shell(data_.path(), "notify", InstallKind::CanInstall);
  download_update(*shell, update);
  const auto messages = update_messages(*shell);
  ASSERT_EQ(messages.size(), 2U);
  EXPECT_EQ(messages[0]["state"], "downloading");
  EXPECT_EQ(messages[0]["progress"], 0.0);
  EXPECT_EQ(messages[1]["state"], "ready");
}

TEST_F(UpdateJobsTest, ADripOfThreeSecondsSendsAtMostTwelveProgressMessagesEachOnePerCentOn) {
  // 100 chunks over a nominal 2.5 s: the server's own delays cannot stretch it past the 3.25 s a
  // thirteenth message would need.
  const auto update = serve("1.0.2", {{"file", files_.file("pkg")}, {"chunks", 100}, {"drip_seconds", 2.5}},
                            package("pkg", 300'000, "1.0.2"));
  const auto shell = update_shell(data_.path(), "notify", InstallKind::CanInstall);
  const auto started = std::chrono::steady_clock::now();
  download_update(*shell, update);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  const auto messages = update_messages(*shell);
  // The start, at least one step and "ready"; the loop below relies on there being a first and a
  // last message to leave out.
  ASSERT_GE(messages.size(), 3U);
  EXPECT_EQ(messages.front()["progress"], 0.0);
  EXPECT_EQ(messages.back()["state"], "ready");
  std::vector<double> progress;
  // Skips the opening 0.0 and the closing "ready", so the list holds just the messages the gate
  // let through.
  for (std::size_t i = 1; i + 1 < messages.size(); ++i) {
    EXPECT_EQ(messages[i]["state"], "downloading");
    progress.push_back(messages[i]["progress"].get<double>());
  }
  EXPECT_GE(progress.size(), 2U);
  // At most one message per quarter second: twelve for the nominal drip, one more for every
  // quarter second a loaded machine adds to it.
  EXPECT_LE(progress.size(), std::max<std::size_t>(12U, static_cast<std::size_t>(took.count() / 0.25)));
  double last = 0.0;
  for (const double p : progress) {
    EXPECT_GE(p, last + 0.01);
    last = p;
  }
}

// With 1.0.1 running, 1.0.2 is downloaded within the same check_for_update call, while 1.0.0 stops
// at the offer: going back to an older release is left to the user.
TEST_F(UpdateJobsTest, AutomaticModeFetchesANewerReleaseByItselfAndOnlyOffersAnOlderOne) {
  struct Case {
    std::string version;
    std::string state;
  };
  for (const auto& c : std::vector<Case>{{"1.0.2", "ready"}, {"1.0.0", "available"}}) {
    const TempDir data;
    // The returned offer is not needed, because here the check reads the manifest from the server
    // itself.
    serve(c.version, {{"file", files_.file("pkg")}}, package("pkg", 1000, c.version));
    const auto shell = update_shell(data.path(), "automatic", InstallKind::CanInstall);
    check_for_update(*shell, false);
    const auto messages = update_messages(*shell);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back()["state"], c.state) << c.version;
    EXPECT_EQ(messages.back()["version"], c.version);
    EXPECT_EQ(lock_downloaded_update(*shell)->has_value(), c.state == "ready") << c.version;
  }
}

TEST_F(UpdateJobsTest, TheDownloadCommandRunsTheJobAndFreesTheBusyFlagWhenItEnds) {
  const auto update = serve("1.0.2", {{"file", files_.file("pkg")}}, package("pkg", 1000, "1.0.2"));
  const auto shell = update_shell(data_.path(), "notify", InstallKind::CanInstall);
  *lock_available_update(*shell) = update;
  // The command sets the busy flag and starts the job on a thread of its own, unlike the direct
  // calls above.
  ASSERT_TRUE(update_command(shell, {{"action", "download"}}));
  // Polls for at most 600 times 50 ms, which is 30 seconds, so a stuck job fails the test instead
  // of hanging it.
  for (int i = 0; i < 600 && shell->update_busy.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The flag is cleared when the job ends, so the results may be read only after this.
  ASSERT_FALSE(shell->update_busy.load());
  EXPECT_EQ(update_messages(*shell).back()["state"], "ready");
  EXPECT_TRUE(lock_downloaded_update(*shell)->has_value());
}

TEST(ProgressGate, SendsOnlyAQuarterSecondAndOnePerCentAfterTheLastSent) {
  using namespace std::chrono_literals;
  const auto start = std::chrono::steady_clock::time_point{};
  ProgressGate gate(start);
  EXPECT_FALSE(gate.should_send(0.5, start + 100ms));  // too soon
  // Exactly 250 ms is enough. The refused call before it did not move the start the gate counts
  // from.
  EXPECT_TRUE(gate.should_send(0.5, start + 250ms));
  EXPECT_FALSE(gate.should_send(0.505, start + 900ms));  // too little
  // Exactly one per cent after the 0.5 last sent. The refused 0.505 was not taken as the new base,
  // or this would be too little as well.
  EXPECT_TRUE(gate.should_send(0.51, start + 900ms));
  // Only 200 ms after the send at 900 ms, so the large step in progress does not help.
  EXPECT_FALSE(gate.should_send(0.9, start + 1100ms));  // the quarter second counts from the last send
}

TEST(ProgressGate, ThreeSecondsOfChunksEveryTenMillisecondsGiveAtMostTwelveSends) {
  using namespace std::chrono_literals;
  const auto start = std::chrono::steady_clock::time_point{};
  ProgressGate gate(start);
  int sends = 0;
  // One chunk is a third of a per cent, so time decides: the first send comes at chunk 25 (250 ms,
  // 8.3 per cent) and then one every 25 chunks, the last at chunk 300. That makes 300 / 25 = 12.
  for (int chunk = 1; chunk <= 300; ++chunk) sends += gate.should_send(chunk / 300.0, start + chunk * 10ms) ? 1 : 0;
  EXPECT_EQ(sends, 12);
}

}  // namespace
}  // namespace tv::app
