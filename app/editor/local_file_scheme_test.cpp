/*
 * Checks how a local-file request turns into an answer, in three layers: the parsing of a range
 * header, the serving of real files in a temporary directory, and the delivery of the answer from
 * a thread. Requests are built from a file path by percent-encoding it into a URI, which is split
 * again into host and path. Most checks compare a complete expected answer, so status, header
 * order and body all count. The fixture passes a fake volume probe, so a plain directory can stand
 * for a network share. The hook that runs before a read is shared by the whole process and is
 * cleared after each fixture test.
 */
#include "app/editor/local_file_scheme.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>

#include "app/testing/test_shell.h"
#include "core/base/channel.h"
#include "core/base/sync.h"
#include "core/testing/capture_logger.h"
#include "core/testing/fake_volume_probe.h"
#include "core/testing/files.h"
#include "core/testing/temp_dir.h"

namespace tv::app {

// Failures show the answer as it would be sent.
void PrintTo(const LocalFileAnswer& answer, std::ostream* out) {
  *out << answer.status;
  // The body is cut to its first 64 bytes, since some answers here carry 8 MiB and more, which
  // would bury the failure message.
  for (const auto& [name, value] : answer.headers) *out << " [" << name << ": " << value << "]";
  *out << " " << (answer.body.size() <= 64 ? answer.body : answer.body.substr(0, 64) + "...");
}

namespace {

using namespace std::chrono_literals;
using tv::testing::FakeVolumeProbe;
using tv::testing::TempDir;
using tv::testing::write_file;

// Sizes built from it match the scheme's limits: 8 * MiB is 8,388,608, the largest partial body,
// and 100 * MiB lies above the 52,428,800 up to which a file may be answered whole.
constexpr std::uint64_t MiB = 1024 * 1024;

// As the page writes it: the whole path as one URI component.
std::string encode_component(std::string_view text) {
  // The slash is not among these, so "/tmp/a b.png" becomes "%2Ftmp%2Fa%20b.png" and travels as a
  // single path segment.
  static constexpr std::string_view kept = "-_.!~*'()";
  std::string out;
  for (char c : text) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (alnum || kept.find(c) != std::string_view::npos) {
      out.push_back(c);
    } else {
      // Where char is signed, a byte from 0x80 up is negative; the cast makes 0xC3 come out as
      // "%C3".
      out += fmt::format("%{:02X}", static_cast<unsigned char>(c));
    }
  }
  return out;
}

// Keeps the URI as given, query and fragment included, and takes host and path from the
// framework's own split of it. The range becomes a header only when there is one, so "no header"
// and "an unusable header" stay separate cases.
tvfw::SchemeRequest request_for(std::string_view uri, std::string method = "GET",
                                std::optional<std::string> range = std::nullopt) {
  tvfw::SchemeRequest request;
  request.uri = std::string(uri);
  request.method = std::move(method);
  auto target = tvfw::request_target(uri);
  request.host = std::move(target.host);
  request.path = std::move(target.path);
  if (range) request.headers.emplace_back("range", std::move(*range));
  return request;
}

tvfw::SchemeRequest request_of_file(std::string_view path, std::string method = "GET",
                                    std::optional<std::string> range = std::nullopt) {
  return request_for("tessaravinefile://localhost/" + encode_component(path), std::move(method), std::move(range));
}

// The letters a to z repeated, so a slice taken at a wrong offset differs from the expected one
// unless it is off by a multiple of 26. Byte 900, for instance, is 'q' (900 % 26 is 16).
std::string bytes_of_length(std::size_t length) {
  std::string bytes(length, '\0');
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>('a' + i % 26);
  return bytes;
}

LocalFileAnswer error(int status, std::string body) {
  return LocalFileAnswer{status, {{"Content-Type", "text/plain"}}, std::move(body)};
}

// Listed in the order the scheme sends them, because the answers are compared with their headers
// in sequence. A partial answer adds its Content-Range after these four.
tvfw::Headers file_headers(std::string type, std::uint64_t length) {
  return {{"Content-Type", std::move(type)},
          {"Cache-Control", "no-cache"},
          {"Accept-Ranges", "bytes"},
          {"Content-Length", std::to_string(length)}};
}

// ---- parse_byte_range ----

struct RangeCase {
  std::optional<std::string_view> header;
  std::uint64_t length;
  ByteRangeResult expected;
};

TEST(ParseByteRange, ReadsOneRangeAgainstTheFileLength) {
  const ByteRangeResult absent = ByteRangeAbsent{};
  const ByteRangeResult unusable = ByteRangeUnusable{};
  const ByteRangeResult unsatisfiable = ByteRangeUnsatisfiable{};
  auto range = [](std::uint64_t first, std::uint64_t last) { return ByteRangeResult{ByteRangeSatisfiable{first, last}}; };
  // Numbers are held to 64 bits: 18446744073709551615 still fits and is clamped to the last byte,
  // while one more makes the header unusable. A well-formed range that selects nothing, such as
  // 5-3 or the suffix -0, is unsatisfiable instead. A suffix longer than the file starts at 0, so
  // -5000 of 1000 bytes gives 0-999. The unit is case-sensitive, but blanks around the numbers and
  // one leading plus sign are accepted.
  const RangeCase cases[] = {
      {std::nullopt, 1000, absent},
      {"bytes=0-99", 1000, range(0, 99)},
      {"bytes=900-", 1000, range(900, 999)},
      {"bytes=-100", 1000, range(900, 999)},
      {"bytes=-5000", 1000, range(0, 999)},
      {"bytes=1000-", 1000, unsatisfiable},
      {"bytes=5-3", 1000, unsatisfiable},
      {"bytes=-0", 1000, unsatisfiable},
      {"bytes=0-1,5-6", 1000, unusable},
      {"items=0-5", 1000, unusable},
      {"bytes=a-5", 1000, unusable},
      {"bytes=-", 1000, unusable},
      // An end past the file stops at its last byte.
      {"bytes=990-5000", 1000, range(990, 999)},
      {"bytes=+5-+9", 1000, range(5, 9)},
      {"bytes=+-9", 1000, unusable},
      {"bytes=5-+", 1000, unusable},
      {"bytes=5--9", 1000, unusable},
      {"  bytes= 5 - 9\t", 1000, range(5, 9)},
      {"Bytes=0-99", 1000, unusable},
      {"bytes=0", 1000, unusable},
      {"bytes=0-18446744073709551615", 1000, range(0, 999)},
      {"bytes=0-18446744073709551616", 1000, unusable},
      {"bytes=-18446744073709551616", 1000, unusable},
      {"bytes=18446744073709551615-", 1000, unsatisfiable},
      // An empty file has no byte to give.
      {std::nullopt, 0, absent},
      {"bytes=0-", 0, unsatisfiable},
      {"bytes=0-0", 0, unsatisfiable},
      {"bytes=-1", 0, unsatisfiable},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_byte_range(c.header, c.length), c.expected) << c.header.value_or("(none)") << " of " << c.length;
  }
}

// ---- serve_local_file ----

class LocalFiles : public ::testing::Test {
 protected:
  // A hook left in place would go on to shorten the files of later tests in this process. Clearing
  // it here also works when a test stops early at a failed assertion.
  void TearDown() override { testing::before_local_file_read({}); }

  // Without a list no tab is open, so nothing on a network volume may be reached.
  LocalFileAnswer serve(const tvfw::SchemeRequest& request, std::span<const std::string> open_files = {}) {
    return serve_local_file(request, open_files, probe_);
  }

  TempDir dir_;
  FakeVolumeProbe probe_;
};

TEST_F(LocalFiles, ServesAMediaFileWholeWithItsTypeAndHeadersInOrder) {
  const std::string path = dir_.file("My Pic.PNG");
  // The upper-case extension and the space check the case-blind type lookup and the decoding at
  // once.
  write_file(path, "\x89PNG picture");
  const auto request = request_of_file(path);
  ASSERT_NE(request.path.find("%2F"), std::string::npos) << "the slashes travel encoded";
  EXPECT_EQ(serve(request), (LocalFileAnswer{200, file_headers("image/png", 12), "\x89PNG picture"}));
  // The method without regard to case; a query and a fragment are not part of the path.
  EXPECT_EQ(serve(request_for(request.uri + "?v=2#top", "get")).status, 200);
}

TEST_F(LocalFiles, RefusesWhatIsNotAMediaFileByGetBeforeTouchingTheDisk) {
  // These files exist, so a 403 comes from the extension and cannot be mistaken for a missing
  // file.
  write_file(dir_.file("notes.txt"), "secret");
  write_file(dir_.file("a.png"), "png");
  write_file(dir_.file("noext"), "x");
  write_file(dir_.file("dot."), "x");
  struct Case {
    tvfw::SchemeRequest request;
    LocalFileAnswer expected;
  };
  // In the NUL case "%00.png" is appended after the encoding, since the encoder would turn its
  // percent sign into "%25". The byte %FF cannot occur in UTF-8. "//tmp/a.png" loses both slashes
  // and leaves the relative "tmp/a.png", which is refused.
  const Case cases[] = {
      {request_of_file(dir_.file("a.png"), "HEAD"), error(405, "Method Not Allowed")},
      {request_of_file(dir_.file("a.png"), "POST"), error(405, "Method Not Allowed")},
      {request_of_file(dir_.file("notes.txt")), error(403, "Forbidden")},
      {request_of_file(dir_.file("noext")), error(403, "Forbidden")},
      {request_of_file(dir_.file("dot.")), error(403, "Forbidden")},
      // A decoded NUL would end the path before ".png" for the system.
      {request_for("tessaravinefile://localhost/" + encode_component(dir_.file("notes.txt")) + "%00.png"),
       error(400, "Bad Request")},
      {request_for("tessaravinefile://localhost/%2Ftmp%2F%FF.png"), error(400, "Bad Request")},
      // Leading slashes of the URI's path are dropped: the decoded text must bring its own.
      {request_for("tessaravinefile://localhost//tmp/a.png"), error(400, "Bad Request")},
      {request_for("tessaravinefile://localhost/a.png"), error(400, "Bad Request")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(serve(c.request), c.expected) << c.request.method << " " << c.request.uri;
  }
  // One probe serves the whole loop, so a single look at the end covers all the cases.
  EXPECT_TRUE(probe_.asked.empty()) << "no refused request reached the guard";
}

TEST_F(LocalFiles, AnswersNotFoundForWhatIsNoRegularFile) {
  ASSERT_EQ(::mkdir(dir_.file("x.png").c_str(), 0700), 0);
  ASSERT_EQ(::mkfifo(dir_.file("pipe.png").c_str(), 0600), 0);
  for (const char* name : {"missing.png", "x.png", "pipe.png"}) {
    // A FIFO opened for reading would wait for a writer for ever.
    auto answer = std::async(std::launch::async, [&] { return serve(request_of_file(dir_.file(name))); });
    if (answer.wait_for(60s) != std::future_status::ready) {
      // A fatal assertion would leave the loop here, and the destructor of a future from
      // std::async waits for its thread, so the test would hang instead of failing.
      ADD_FAILURE() << name << " holds its thread";
      // A writer lets the blocked open return, so the test ends.
      const int writer = ::open(dir_.file(name).c_str(), O_WRONLY | O_CLOEXEC);
      answer.wait();
      ::close(writer);
      continue;
    }
    EXPECT_EQ(answer.get(), error(404, "Not Found")) << name;
  }
}

TEST_F(LocalFiles, ClimbingAboveTheRootStaysAtTheRoot) {
  write_file(dir_.file("a.png"), "png");
  // The parent of the root is the root, so the three leading climbs change nothing. No directory
  // `sub` is made, so the later ".." has to be resolved in the text: the system would find no
  // `sub` to climb out of.
  EXPECT_EQ(serve(request_of_file("/../../.." + dir_.file("./sub/../a.png"))).body, "png");
}

TEST_F(LocalFiles, ServesASymbolicLinkThroughTheNameItIsAskedBy) {
  write_file(dir_.file("picture.png"), "png bytes");
  ASSERT_EQ(::symlink("picture.png", dir_.file("a.png").c_str()), 0);
  // The length is 9, that of the target's content, not the 11 characters of the name stored in the
  // link.
  EXPECT_EQ(serve(request_of_file(dir_.file("a.png"))), (LocalFileAnswer{200, file_headers("image/png", 9), "png bytes"}));
}

TEST_F(LocalFiles, AnswersRangesWithAtMostTheirBytes) {
  const std::string path = dir_.file("clip.mp4");
  const std::string bytes = bytes_of_length(1000);
  write_file(path, bytes);
  // Both ends are inclusive, hence the + 1: 900 to 999 is 100 bytes. The number after the slash is
  // the length of the whole file, not of the part.
  auto partial = [](std::uint64_t first, std::uint64_t last, std::string body) {
    tvfw::Headers headers = file_headers("video/mp4", last - first + 1);
    headers.emplace_back("Content-Range", fmt::format("bytes {}-{}/1000", first, last));
    return LocalFileAnswer{206, std::move(headers), std::move(body)};
  };
  // A 416 keeps the plain-text error form and adds only the file's length, from which the asker
  // can form a valid range.
  auto unsatisfiable = [] {
    LocalFileAnswer answer = error(416, "Range Not Satisfiable");
    answer.headers.emplace_back("Content-Range", "bytes */1000");
    return answer;
  };
  const LocalFileAnswer whole{200, file_headers("video/mp4", 1000), bytes};
  struct Case {
    std::string range;
    LocalFileAnswer expected;
  };
  // A range that covers the whole file, like the suffix -5000, still gives 206; only a header
  // treated as absent gives the plain 200.
  const Case cases[] = {
      {"bytes=0-99", partial(0, 99, bytes.substr(0, 100))},
      {"bytes=900-", partial(900, 999, bytes.substr(900))},
      {"bytes=-100", partial(900, 999, bytes.substr(900))},
      {"bytes=-5000", partial(0, 999, bytes)},
      {"bytes=1000-", unsatisfiable()},
      {"bytes=5-3", unsatisfiable()},
      {"bytes=-0", unsatisfiable()},
      {"bytes=0-1,5-6", whole},
      {"items=0-5", whole},
      {"bytes=a-5", whole},
      {"bytes=-", whole},
      // A header that is not plain visible ASCII counts as absent: not even its digits are read.
      {"bytes=0-99\xC2\xA0", whole},
      {"bytes=0-99\x01", whole},
      {"bytes=\t0-99", partial(0, 99, bytes.substr(0, 100))},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(serve(request_of_file(path, "GET", c.range)), c.expected) << c.range;
  }
}

TEST_F(LocalFiles, NeverAnswersMoreThanEightMebibytes) {
  const std::string path = dir_.file("film.webm");
  {
    // Sparse: a hundred mebibytes that take no room.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(100 * MiB)), 0);
    // The hole reads as zeros, so these three bytes at the very end show that the suffix range
    // below reads from the right offset.
    ASSERT_EQ(::pwrite(fd, "end", 3, static_cast<off_t>(100 * MiB - 3)), 3);
    ::close(fd);
  }
  const std::string length = std::to_string(100 * MiB);
  // Without a usable range the file is too long to be sent whole, so all three requests get the
  // same first 8 MiB with status 206, even the one that asked for no range.
  for (const std::optional<std::string>& range :
       {std::optional<std::string>{}, std::optional<std::string>{"bytes=0-"}, std::optional<std::string>{"items=1-2"}}) {
    const auto answer = serve(request_of_file(path, "GET", range));
    EXPECT_EQ(answer.status, 206) << range.value_or("(none)");
    EXPECT_EQ(answer.body.size(), 8 * MiB);
    // The last offset is inclusive: 8,388,608 bytes from 0 end at 8388607.
    EXPECT_EQ(answer.headers.back(), (std::pair<std::string, std::string>{"Content-Range", "bytes 0-8388607/" + length}));
  }
  const auto tail = serve(request_of_file(path, "GET", "bytes=-3"));
  EXPECT_EQ(tail.body, "end");
  EXPECT_EQ(tail.headers.back().second, fmt::format("bytes {}-{}/{}", 100 * MiB - 3, 100 * MiB - 1, length));
  // A small file is answered whole, whatever its length below the bound.
  write_file(dir_.file("nine.mp3"), bytes_of_length(9 * MiB));
  // 9 MiB is above the limit for one partial answer but below the 50 MiB bound, so it goes out
  // whole. Asking for the same file with a range brings the 8 MiB limit back.
  EXPECT_EQ(serve(request_of_file(dir_.file("nine.mp3"))).body.size(), 9 * MiB);
  EXPECT_EQ(serve(request_of_file(dir_.file("nine.mp3"), "GET", "bytes=0-")).body.size(), 8 * MiB);
}

TEST_F(LocalFiles, AFileThatGetsShorterBeforeItsRangeIsReadIsNotFound) {
  const std::string path = dir_.file("clip.ogg");
  write_file(path, bytes_of_length(1000));
  // The range is accepted against 1000 bytes, then only 50 are left of the 100 promised. The
  // answer must be an error, not a 206 whose body is shorter than its Content-Length.
  testing::before_local_file_read([](const std::string& opened) { ASSERT_EQ(::truncate(opened.c_str(), 50), 0); });
  EXPECT_EQ(serve(request_of_file(path, "GET", "bytes=0-99")), error(404, "Not Found"));
}

TEST_F(LocalFiles, ReachesANetworkVolumeOnlyWhereAnOpenTabsFileLies) {
  const std::string share = dir_.file("share");
  ASSERT_EQ(::mkdir(share.c_str(), 0700), 0);
  write_file(share + "/p.png", "remote png");
  write_file(share + "/note.md", "# note");
  // Makes the local directory count as a network mount. The request stays the same below, and only
  // the list of open files decides the outcome.
  probe_.network_mounts = {share};
  const auto request = request_of_file(share + "/p.png");
  EXPECT_EQ(serve(request), error(403, "Forbidden"));
  const std::vector<std::string> elsewhere{"/dev/null"};
  EXPECT_EQ(serve(request, elsewhere), error(403, "Forbidden"));
  // One open file on the share is enough, wherever it stands in the list, and it need not be a
  // media file itself.
  const std::vector<std::string> on_the_share{"/dev/null", share + "/note.md"};
  EXPECT_EQ(serve(request, on_the_share).body, "remote png");
}

// ---- the request thread ----

TEST(LocalFileRequests, AreAnsweredOnAThreadOfTheirOwn) {
  TempDir dir;
  write_file(dir.file("a.gif"), "GIF89a");
  auto shell = testing::bare_shell();
  auto [sender, answers] = make_channel<std::pair<std::string, LocalFileAnswer>>();
  // The thread's name is read inside the responder, so it names the thread that delivers the
  // answer. The channel carries both back to the test's thread.
  serve_local_file_request(shell, request_of_file(dir.file("a.gif")), [sender](LocalFileAnswer answer) {
    sender.send({current_thread_name(), std::move(answer)});
  });
  // The wait is bounded, so an answer that does not come fails the test instead of hanging it.
  const auto answer = answers.recv_for(30s);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->first, "tessaravine-local-file");
  EXPECT_EQ(answer->second.body, "GIF89a");
}

TEST(LocalFileRequests, ARequestWhoseThreadCannotStartIsDroppedUnanswered) {
  tv::testing::CaptureLogger logger;
  auto shell = testing::bare_shell();
  // The only strong reference moves into the responder below, so the weak one expires exactly when
  // the responder is destroyed.
  auto dropped = std::make_shared<int>(0);
  std::weak_ptr<int> watch = dropped;
  bool answered = false;
  // EAGAIN is the error whose system text ends the log message expected below.
  tv::testing::fail_next_thread_starts(1, EAGAIN);
  serve_local_file_request(shell, request_for("tessaravinefile://localhost/%2Fa.png"),
                           [&answered, dropped = std::move(dropped)](LocalFileAnswer) { answered = true; });
  EXPECT_FALSE(answered);
  EXPECT_TRUE(watch.expired()) << "the responder was dropped, which fails the request";
  const auto records = logger.records();
  // Fatal, because the next line reads the first record.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].message, "Cannot start the thread tessaravine-local-file: Resource temporarily unavailable");
}

}  // namespace
}  // namespace tv::app
