#pragma once
// The local-file scheme: the page's one door to the disk, through which it shows the pictures
// and media that a document names by path. Its URLs come from the text of documents, which come
// from anywhere, so the scheme serves media files only, by GET only, never reaches into a
// network volume that no open tab lies on and never waits on a file that is not a regular one.
// A picture is answered whole (an image element needs all of it), but a range, and any answer
// from a file above 50 MiB, carries at most 8 MiB: a large video is never read whole.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "app/framework/scheme.h"
#include "core/documents/network_volume.h"

namespace tv::app {

struct Shell;

// The largest body of one answer (8 MiB).
inline constexpr std::uint64_t local_file_answer_limit = 8'388'608;
// Files longer than this (50 MiB) are only ever answered in ranges.
inline constexpr std::uint64_t local_file_whole_limit = 52'428'800;

struct LocalMediaType {
  std::string_view extension;  // with its leading dot, lower case
  std::string_view content_type;
};

// The media the scheme serves, by file extension (compared without regard to ASCII case).
[[nodiscard]] std::span<const LocalMediaType> local_media_types();

// The content type for a file name's extension, or none when the scheme does not serve it.
[[nodiscard]] std::optional<std::string_view> local_media_type_of(std::string_view path);

struct LocalFileAnswer {
  int status = 200;
  tvfw::Headers headers;  // in the order they are sent
  std::string body;
  friend bool operator==(const LocalFileAnswer&, const LocalFileAnswer&) = default;
};

// Status, "Content-Type" "text/plain" and the status text as the body.
[[nodiscard]] LocalFileAnswer local_file_error_response(int status);

struct ByteRangeAbsent {
  friend bool operator==(const ByteRangeAbsent&, const ByteRangeAbsent&) = default;
};
// A header that the scheme cannot use: answered as if there were none.
struct ByteRangeUnusable {
  friend bool operator==(const ByteRangeUnusable&, const ByteRangeUnusable&) = default;
};
struct ByteRangeUnsatisfiable {
  friend bool operator==(const ByteRangeUnsatisfiable&, const ByteRangeUnsatisfiable&) = default;
};
struct ByteRangeSatisfiable {
  std::uint64_t first = 0;  // inclusive
  std::uint64_t last = 0;   // inclusive
  friend bool operator==(const ByteRangeSatisfiable&, const ByteRangeSatisfiable&) = default;
};
using ByteRangeResult = std::variant<ByteRangeAbsent, ByteRangeUnusable, ByteRangeUnsatisfiable, ByteRangeSatisfiable>;

// One "bytes=" range of a Range header against a file of `length` bytes. Several ranges are not
// served (unusable).
[[nodiscard]] ByteRangeResult parse_byte_range(std::optional<std::string_view> header, std::uint64_t length);

// The answer to one request, given the paths of the files open in tabs (the allowance for
// network volumes) and the volume test.
[[nodiscard]] LocalFileAnswer serve_local_file(const tvfw::SchemeRequest& request,
                                               std::span<const std::string> open_files, const VolumeProbe& probe);

// The same with the open tabs' paths, taken under the shell's main lock, and the system's
// volume test.
[[nodiscard]] LocalFileAnswer serve_local_file(const tvfw::SchemeRequest& request, Shell& shell);

using LocalFileResponder = std::move_only_function<void(LocalFileAnswer)>;

// Answers the request on a thread of its own, "tessaravine-local-file". When that thread cannot
// start, the start failure is logged and `respond` is dropped unused.
void serve_local_file_request(std::shared_ptr<Shell> shell, tvfw::SchemeRequest request, LocalFileResponder respond);

namespace testing {
// Runs `hook` with the file's path after its length is known and before a byte is read: a
// test makes the file shorter there. Empty to remove it.
void before_local_file_read(std::function<void(const std::string&)> hook);
}  // namespace testing

}  // namespace tv::app
