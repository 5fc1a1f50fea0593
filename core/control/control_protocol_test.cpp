/*
 * Pins the wire behaviour of the control protocol with tables of exact texts, so a changed byte in
 * a reply, an id or an error message fails a row. The framing tests turn each outcome into one
 * string and compare that. The reading tests push bytes through a real socket pair, with a writer
 * thread on one end and the line reader on the other, because the limit, the dropping of long
 * lines and the end of input show up only on a stream. Both halves meet in the test of the real
 * limit, which reads a line and then frames it.
 */
#include "core/control/control_protocol.h"

#include <sys/socket.h>

#include <gtest/gtest.h>

#include <thread>

#include "core/control/unix_socket.h"

namespace tv {
namespace {

// The framing outcome as one comparable text.
std::string describe(const FramedLine& framed) {
  // `std::visit` needs an overload for each alternative of `FramedLine`, so a new outcome does not
  // compile until it gets a text here.
  struct Visitor {
    std::string operator()(const ControlRequest& r) const {
      // Prints `id_text` and not the parsed `id`: dumping the parsed value would turn 1E+2 into
      // 100.0 and hide the difference the id tests look for.
      std::string text = "request " + r.id_text + " " + std::string(control_method_name(r.method));
      // An op appears just when the framing recognised it, which tells "request 2 editor op
      // setText ..." from a request whose op was left to the method.
      if (r.op) text += " op " + std::string(control_editor_op_name(*r.op));
      return text + " " + r.params.dump();
    }
    std::string operator()(const FramingReply& r) const {
      std::string line = reply_line(r.reply, r.id_text);
      // Drops the newline that ends a reply line, so the expected texts can be written without it.
      line.pop_back();
      return "reply " + line;
    }
    std::string operator()(const FramingSkip&) const { return "skip"; }
    std::string operator()(const FramingClose&) const { return "close"; }
  };
  return std::visit(Visitor{}, framed);
}

// Depth 2 gives "[[]]". Placed as the id of a request, the arrays sit one level below the request
// object, so 127 of them reach the limit of 128 levels and 128 of them exceed it.
std::string nested_arrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// Several rows break two rules at once or sit on the border between two, which fixes the order of
// the checks: a bad byte closes the connection before emptiness or JSON is looked at, and a
// missing method is reported with the id already known.
TEST(ControlFraming, FollowsTheRulesInOrder) {
  struct Case {
    const char* what;
    std::string line;
    std::string expected;
  };
  // Lines come with and without their newline, as both must frame alike. The row with the NUL byte
  // passes its length, 34, since a string built from the bare literal would end at the NUL: 24
  // bytes of request, the NUL as the 25th, 8 bytes of a second object and the newline. Rows that
  // fail to parse expect a null id even where the text holds one, while rows refused later echo
  // it.
  const std::vector<Case> cases{
      {"string id echoed",
       R"({"id":"abc","method":"ping"})"
       "\n",
       R"(request "abc" ping {})"},
      {"integer id",
       R"({"id":7,"method":"ping","params":{}})"
       "\n",
       "request 7 ping {}"},
      {"float id", R"({"id":1.5,"method":"ping"})", "request 1.5 ping {}"},
      {"boolean id", R"({"id":true,"method":"ping"})", "request true ping {}"},
      {"null id", R"({"id":null,"method":"ping"})", "request null ping {}"},
      {"array and object id", R"({"id":[1,{"b":2,"a":1}],"method":"ping"})", R"(request [1,{"b":2,"a":1}] ping {})"},
      {"absent id is null", R"({"method":"listTabs"})", "request null listTabs {}"},
      {"params kept in order", R"({"method":"open","params":{"paths":["/a"],"focus":true}})",
       R"(request null open {"paths":["/a"],"focus":true})"},
      {"params array counts as empty", R"({"id":1,"method":"open","params":[1,2]})", "request 1 open {}"},
      {"params string counts as empty", R"({"id":1,"method":"open","params":"x"})", "request 1 open {}"},
      {"other keys ignored", R"({"id":1,"method":"ping","extra":{"x":1}})", "request 1 ping {}"},
      {"CR LF stripped", "{\"id\":1,\"method\":\"ping\"}\r\n", "request 1 ping {}"},
      {"any mix of CR and LF stripped", "{\"id\":1,\"method\":\"ping\"}\n\r\r\n", "request 1 ping {}"},
      {"leading blanks left to the reader", "  {\"id\":1,\"method\":\"ping\"}\n", "request 1 ping {}"},
      {"empty line", "\n", "skip"},
      {"line of CR only", "\r\r\n", "skip"},
      {"nothing at all", "", "skip"},
      {"invalid UTF-8 closes", "{\"id\":\"\xC3\x28\",\"method\":\"ping\"}\n", "close"},
      {"invalid UTF-8 before the checks for emptiness", "\xFF\n", "close"},
      {"blanks only are not empty", "   \n",
       R"(reply {"id":null,"error":{"message":"The request is not a JSON object: parse error at line 1, column 4: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal"}})"},
      {"not JSON", "nope\n",
       R"(reply {"id":null,"error":{"message":"The request is not a JSON object: parse error at line 1, column 2: syntax error while parsing value - invalid literal; last read: 'no'"}})"},
      // The library takes a NUL byte for the end of the text and would serve what comes before.
      {"NUL byte after a request", std::string("{\"id\":1,\"method\":\"ping\"}\0{\"id\":2}\n", 34),
       R"(reply {"id":null,"error":{"message":"The request is not a JSON object: a NUL byte at column 25"}})"},
      {"JSON array", "[1]\n",
       R"(reply {"id":null,"error":{"message":"The request is not a JSON object: A message must be a JSON object."}})"},
      {"JSON string", "\"ping\"",
       R"(reply {"id":null,"error":{"message":"The request is not a JSON object: A message must be a JSON object."}})"},
      {"no method", R"({"id":3})", R"(reply {"id":3,"error":{"message":"The request has no method."}})"},
      {"method not a string", R"({"id":"x","method":1})",
       R"(reply {"id":"x","error":{"message":"The request has no method."}})"},
      {"method compared with case", R"({"id":1,"method":"Ping"})",
       R"(reply {"id":1,"error":{"message":"Unknown method \"Ping\".","code":"unknownMethod"}})"},
      {"unknown op", R"({"id":2,"method":"editor","params":{"op":"Read"}})",
       R"(reply {"id":2,"error":{"message":"Unknown op \"Read\"."}})"},
      {"known op", R"({"id":2,"method":"editor","params":{"op":"setText","tabId":"t1"}})",
       R"(request 2 editor op setText {"op":"setText","tabId":"t1"})"},
      {"op absent goes on", R"({"id":2,"method":"editor","params":{}})", "request 2 editor {}"},
      {"op not a string goes on", R"({"id":2,"method":"editor","params":{"op":3}})", R"(request 2 editor {"op":3})"},
      {"op outside editor is a plain parameter", R"({"id":2,"method":"ping","params":{"op":"x"}})",
       R"(request 2 ping {"op":"x"})"},
      {"nesting at the limit", R"({"id":)" + nested_arrays(127) + R"(,"method":"ping"})",
       "request " + nested_arrays(127) + " ping {}"},
      {"nesting over the limit", R"({"id":)" + nested_arrays(128) + R"(,"method":"ping"})",
       R"(reply {"id":null,"error":{"message":"The request is not a JSON object: the JSON is nested deeper than 128 levels"}})"},
  };
  // `EXPECT_EQ` lets the remaining rows run after a mismatch, and `what` names the row that
  // failed.
  for (const auto& c : cases) {
    EXPECT_EQ(describe(frame_request_line(c.line)), c.expected) << c.what;
  }
}

// The reply carries the id as the client wrote it, not as a JSON writer would write it again.
TEST(ControlFraming, KeepsTheIdAsTheClientWroteIt) {
  struct Case {
    const char* what;
    std::string line;
    std::string expected;
  };
  // Each id is one that parsing and writing again could alter, or one that is hard to find in the
  // text: behind an escaped key, after a nested "id", inside a string with braces, or given twice.
  // For the repeated id the text must come from the last one, 2.0, because that is the value the
  // parser keeps.
  const std::vector<Case> cases{
      {"a float with a zero fraction", R"({"id":1.0,"method":"ping"})", "request 1.0 ping {}"},
      {"an exponent", R"({"id":1E+2,"method":"ping"})", "request 1E+2 ping {}"},
      {"minus zero", R"({"id":-0,"method":"ping"})", "request -0 ping {}"},
      {"a 20-digit integer", R"({"id":12345678901234567890,"method":"ping"})", "request 12345678901234567890 ping {}"},
      {"an integer beyond 64 bits", R"({"id":123456789012345678901234567890,"method":"ping"})",
       "request 123456789012345678901234567890 ping {}"},
      {"a string with escapes", R"({"id":"\u0041\/\"x\\","method":"ping"})", R"(request "\u0041\/\"x\\" ping {})"},
      {"blanks between tokens are left out, not inside strings",
       "{ \"id\" :\t[ 1.50 , { \"a b\" : true } ] ,\"method\":\"ping\"}", R"(request [1.50,{"a b":true}] ping {})"},
      {"an escaped key", R"({"\u0069d":7.0,"method":"ping"})", "request 7.0 ping {}"},
      {"an id inside another member is not the id", R"({"x":{"id":9,"s":"}\",\"id\":8"},"id":"}{","method":"ping"})",
       R"(request "}{" ping {})"},
      {"the last of a repeated id, as the reader keeps it", R"({"id":1.0,"id":2.0,"method":"ping"})",
       "request 2.0 ping {}"},
      {"after a byte-order mark", "\xEF\xBB\xBF{\"id\":3.0,\"method\":\"ping\"}", "request 3.0 ping {}"},
      {"in a refusal of the framing", R"({"id":1.0,"method":"Ping"})",
       R"(reply {"id":1.0,"error":{"message":"Unknown method \"Ping\".","code":"unknownMethod"}})"},
      {"without a method", R"({"id":1e0})", R"(reply {"id":1e0,"error":{"message":"The request has no method."}})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(frame_request_line(c.line)), c.expected) << c.what;
    // The parsed id is the same value.
    const FramedLine framed = frame_request_line(c.line);
    // Rows that end in a refusal hold no `ControlRequest` and skip this check. The pointer refers
    // into `framed`, which therefore has to be a named variable.
    if (const auto* request = std::get_if<ControlRequest>(&framed)) {
      // Guards against the text and the value coming from different places in the line: with a
      // repeated id, text "1.0" beside the value 2.0 would fail here.
      EXPECT_EQ(Json::parse(request->id_text), request->id) << c.what;
    }
  }
}

// The number is spelled out and not built from the constant, so changing the limit shows up as a
// changed message to clients.
TEST(ControlFraming, TooLongReplyNamesTheLimit) {
  EXPECT_EQ(
      json_line(request_too_long_reply()),
      R"({"id":null,"error":{"message":"The request is too long. A request line can have at most 210763776 bytes."}})"
      "\n");
}

TEST(ControlProtocol, TablesByIndex) {
  // A name's position here is its `ControlMethod` value, for example "editor" at 8. The loop runs
  // over this list, so a new method is covered once its name is added at its own position.
  const std::vector<std::string_view> methods{
      "ping",        "open",           "new",    "resolveTab",  "listTabs", "focusTab",
      "closeTab",    "save",           "editor", "setTheme",    "window",   "setContentWidth",
      "getSettings", "updateSettings", "rename", "setViewMode", "debug"};
  for (std::size_t i = 0; i < methods.size(); ++i) {
    // Checks both directions, name to index and index to name, so two swapped table entries cannot
    // cancel out.
    EXPECT_EQ(control_method_index(methods[i]), i) << methods[i];
    EXPECT_EQ(control_method_name(static_cast<ControlMethod>(i)), methods[i]);
  }
  const std::vector<std::string_view> ops{"read",    "outline",  "getSelection", "replace", "insert",
                                          "setText", "scrollTo", "setSelection", "flush"};
  for (std::size_t i = 0; i < ops.size(); ++i) EXPECT_EQ(control_editor_op_index(ops[i]), i) << ops[i];
  const std::vector<std::string_view> actions{"show", "activate", "minimize", "maximize", "restore"};
  for (std::size_t i = 0; i < actions.size(); ++i) EXPECT_EQ(control_window_action_index(actions[i]), i);

  // Near misses: other case, empty, a trailing blank, and a word from no entry. Each must give
  // 255, `unknown_control_index`, which lies outside the range of the tables.
  for (std::string_view unknown : {"Ping", "", "ping ", "PING", "tabs"}) {
    EXPECT_EQ(control_method_index(unknown), 255) << unknown;
  }
  EXPECT_EQ(control_editor_op_index("Read"), 255);
  EXPECT_EQ(control_window_action_index("close"), 255);
  EXPECT_EQ(window_action_list(), "show, activate, minimize, maximize, or restore");
}

TEST(ControlProtocol, RepliesAreCompactInWireOrder) {
  EXPECT_EQ(json_line(success_reply("a", Json::object({{"z", 1}, {"a", "\xC3\xA4"}}))),
            "{\"id\":\"a\",\"result\":{\"z\":1,\"a\":\"\xC3\xA4\"}}\n");
  EXPECT_EQ(json_line(error_reply(4, "x")), R"({"id":4,"error":{"message":"x"}})"
                                            "\n");
  // `nullptr` becomes a null id, and "code" follows "message" inside the error object.
  EXPECT_EQ(json_line(error_reply_with_code(nullptr, control_error(ErrorCode::NoSuchTab, "No tab."))),
            R"({"id":null,"error":{"message":"No tab.","code":"noSuchTab"}})"
            "\n");
  // `ErrorCode::None` leaves the "code" key out altogether instead of writing it as null or empty.
  EXPECT_EQ(json_line(error_reply_with_code(1, control_error(ErrorCode::None, "plain"))),
            R"({"id":1,"error":{"message":"plain"}})"
            "\n");
  // A path read from disk may not be UTF-8; the reply must still go out.
  EXPECT_EQ(json_line(success_reply(1, "a\xFF")), "{\"id\":1,\"result\":\"a\xEF\xBF\xBD\"}\n");
}

// Two connected stream sockets, each closed by its `UniqueFd` when the pair goes out of scope. A
// stream keeps no message borders, so the reader has to find the lines by their newlines, as with
// a real client.
struct SocketPair {
  UniqueFd a;
  UniqueFd b;
  SocketPair() {
    int fds[2];
    // Throws because a googletest `ASSERT` cannot be used in a constructor. Neither member owns a
    // descriptor yet at this point, and a failed call leaves none open.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) throw std::runtime_error("socketpair");
    a.reset(fds[0]);
    b.reset(fds[1]);
  }
};

// The defaulted comparison lets whole vectors of results be compared in one expectation.
struct ReadResult {
  RequestLineStatus status;
  std::string line;
  friend bool operator==(const ReadResult&, const ReadResult&) = default;
};

// Sends `input`, closes the sending side and collects what each read gives, up to and including
// `End`.
std::vector<ReadResult> read_all_lines(const std::string& input, std::size_t limit) {
  // Declared before the thread, which uses it by reference; the join below ends that use before
  // the sockets are closed.
  SocketPair pair;
  // Writing needs its own thread: a send larger than the socket's buffer blocks until the other
  // end reads. The shutdown afterwards is what the reader sees as the end of input; without it the
  // loop below would wait forever.
  std::thread writer([&] {
    (void)send_all(pair.a.get(), input);
    ::shutdown(pair.a.get(), SHUT_WR);
  });
  // One reader serves the whole connection, so each call goes on where the last one stopped.
  LineReader reader(pair.b.get());
  std::vector<ReadResult> out;
  // Reused between calls and not cleared here. The rows expect "" with `TooLong` and `End`, so
  // `read_request_line` itself has to empty it.
  std::string line;
  for (;;) {
    auto status = read_request_line(reader, line, limit);
    if (!status) throw std::runtime_error(status.error().display());
    out.push_back({*status, line});
    // Leaves after storing the result, which is why each expected list finishes with an `End`
    // entry.
    if (*status == RequestLineStatus::End) break;
  }
  writer.join();
  return out;
}

TEST(ControlFraming, ReadsLinesUpToTheLimit) {
  using S = RequestLineStatus;
  struct Case {
    const char* what;
    std::string input;
    std::vector<ReadResult> expected;
  };
  // The limit is 10 bytes before the newline. "0123456789\n" passes with 11 bytes in all; a CR
  // before the newline makes 11 that count, and the line is dropped. Each long line followed by
  // "ok" shows that the rest of it is consumed up to its newline, so its tail is not taken for a
  // request. A last line without a newline is still delivered, and `End` comes with the next read.
  const std::vector<Case> cases{
      {"two requests in one write",
       "{\"a\":1}\n{\"b\":2}\n",
       {{S::Line, "{\"a\":1}\n"}, {S::Line, "{\"b\":2}\n"}, {S::End, ""}}},
      {"exactly the limit", "0123456789\n", {{S::Line, "0123456789\n"}, {S::End, ""}}},
      {"one byte over, then the next line", "0123456789A\nok\n", {{S::TooLong, ""}, {S::Line, "ok\n"}, {S::End, ""}}},
      {"far over, across buffers",
       std::string(20000, 'x') + "\nok\n",
       {{S::TooLong, ""}, {S::Line, "ok\n"}, {S::End, ""}}},
      {"CR counts towards the limit", "0123456789\r\n", {{S::TooLong, ""}, {S::End, ""}}},
      {"last line without newline", "ok", {{S::Line, "ok"}, {S::End, ""}}},
      {"over the limit at the end", "0123456789AB", {{S::TooLong, ""}, {S::End, ""}}},
      {"empty lines are lines", "\n\n", {{S::Line, "\n"}, {S::Line, "\n"}, {S::End, ""}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_all_lines(c.input, 10), c.expected) << c.what;
  }
}

// The real limit, once: a request of exactly 210,763,776 bytes is served, one byte more is not.
TEST(ControlFraming, RealLimitAcceptsExactlyTheLimit) {
  const std::string head = R"({"id":1,"method":"ping","params":{"pad":")";
  const std::string tail = R"("}})";
  // The head has 41 bytes and the tail 3, so the pad is 210,763,776 - 44 = 210,763,732 bytes and
  // the line without its newline meets the limit exactly.
  const std::size_t pad = control_request_line_max - head.size() - tail.size();
  SocketPair pair;
  // Sends three requests: one at the limit, one a byte over, and a short one that shows the
  // connection is still usable.
  std::thread writer([&] {
    // One piece of 1,048,576 bytes is sent over and over, so the writer does not hold a pad of 200
    // MB in memory.
    const std::string chunk(1 << 20, 'x');
    auto write_pad = [&](std::size_t n) {
      for (; n > 0;) {
        // The last piece is shorter: the first pad takes 200 full chunks and then 1,048,532 bytes.
        // A failed send ends the loop early.
        const std::size_t take = std::min(n, chunk.size());
        if (!send_all(pair.a.get(), std::string_view(chunk).substr(0, take))) return;
        n -= take;
      }
    };
    (void)send_all(pair.a.get(), head);
    write_pad(pad);
    (void)send_all(pair.a.get(), tail + "\n" + head);
    // The same head and tail with one more byte of pad, which puts this line at the limit plus
    // one.
    write_pad(pad + 1);
    (void)send_all(pair.a.get(), tail + "\n{\"id\":2,\"method\":\"ping\"}\n");
    ::shutdown(pair.a.get(), SHUT_WR);
  });
  LineReader reader(pair.b.get());
  std::string line;
  ASSERT_EQ(read_request_line(reader, line), RequestLineStatus::Line);
  // The newline stays in `line` and does not count towards the limit, hence the one extra byte.
  EXPECT_EQ(line.size(), control_request_line_max + 1);
  const auto framed = frame_request_line(line);
  // Stops here on any other outcome, as the `std::get` below would throw.
  ASSERT_TRUE(std::holds_alternative<ControlRequest>(framed));
  // Reads the string by reference to avoid one more copy of the pad. Its full length shows that
  // parsing cut nothing off.
  EXPECT_EQ(std::get<ControlRequest>(framed).params["pad"].get_ref<const std::string&>().size(), pad);
  // Drops the contents of the first request before the next long line is read.
  line = {};
  ASSERT_EQ(read_request_line(reader, line), RequestLineStatus::TooLong);
  // The short request must follow directly: bytes of the dropped line left in the stream would be
  // read here in its place.
  ASSERT_EQ(read_request_line(reader, line), RequestLineStatus::Line);
  EXPECT_EQ(describe(frame_request_line(line)), "request 2 ping {}");
  writer.join();
}

TEST(ControlProtocol, ReplyToAPeerThatHasGoneIsAnError) {
  SocketPair pair;
  // The far end is closed before the write, so the send fails at once with `EPIPE`.
  pair.b.reset();
  // Without MSG_NOSIGNAL this would end the test program with SIGPIPE.
  auto written = write_reply_line(pair.a.get(), error_reply(1, "x"));
  // Asserted first, since there is an error to look at only when the write failed.
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().is(EPIPE));
}

}  // namespace
}  // namespace tv
