/*
 * Performs one blocking GET on a fresh libcurl handle and returns either the collected reply or an
 * error with a text. `https_get` puts a `Transfer` on its stack and hands libcurl a pointer to it;
 * while `curl_easy_perform` runs, `on_body` fills that object chunk by chunk on the same thread.
 * Afterwards `https_get` reads the flags left there to tell an oversized body from a failed
 * transfer.
 */
#include "app/framework/https_fetch.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include <fmt/format.h>

namespace tvfw {

namespace {

struct Transfer {
  const FetchOptions* options = nullptr;
  CURL* curl = nullptr;
  FetchReply reply;
  // Set by `on_body` before it aborts, since libcurl then reports only a general write error.
  bool too_large = false;
  bool total_read = false;
  std::optional<std::uint64_t> total;
};

// Empty when the server announced no length, which libcurl reports as -1, or when the query fails.
std::optional<std::uint64_t> announced_length(CURL* curl) {
  curl_off_t length = -1;
  if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length < 0) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(length);
}

// Returning anything other than `length` makes libcurl abort the transfer.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  // The length is asked for once, at the first chunk, because the response headers have been read
  // by then.
  if (!transfer.total_read) {
    transfer.total_read = true;
    transfer.total = announced_length(transfer.curl);
  }
  // Checked before the bytes are stored, so the body never outgrows the limit: with a limit of 10
  // and 8 bytes held, a chunk of 2 is kept and a chunk of 3 ends the transfer.
  if (transfer.reply.body.size() + length > transfer.options->max_bytes) {
    transfer.too_large = true;
    return CURL_WRITEFUNC_ERROR;
  }
  transfer.reply.body.insert(transfer.reply.body.end(), data, data + length);
  if (transfer.options->on_chunk) transfer.options->on_chunk(length, transfer.total);
  return length;
}

// `curl_global_init` has to come before any handle is made, and `call_once` makes concurrent first
// fetches wait for it.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

std::expected<FetchReply, FetchError> https_get(const std::string& url, const FetchOptions& options) {
  global_init();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return std::unexpected(FetchError{.text = "Cannot start an HTTP request."});
  Transfer transfer{.options = &options, .curl = curl.get()};
  // libcurl keeps only the pointer to this list, so the list has to outlive `curl_easy_perform`.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, &curl_slist_free_all);
  if (options.accept) {
    headers.reset(curl_slist_append(nullptr, fmt::format("Accept: {}", *options.accept).c_str()));
  }
  // Starts out empty so that a failure for which libcurl writes no details can be recognised
  // below.
  char error_text[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  // Only https, for the first request and for every redirect: a plain http hop would let anyone
  // on the way answer in the server's place.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, options.max_redirects);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (options.ca_file) curl_easy_setopt(c, CURLOPT_CAINFO, options.ca_file->c_str());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options.total_timeout.count()));
  // Stops an announced oversized body early. libcurl takes 0 as no limit, but `on_body` still
  // refuses the first byte then.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_bytes));
  // Keeps libcurl from using signals for its timeouts, which would affect the whole process when
  // fetches run on several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);
  const CURLcode code = curl_easy_perform(c);
  // Tested before the general failure check, because an abort by `on_body` also gives a code other
  // than `CURLE_OK`.
  if (code == CURLE_FILESIZE_EXCEEDED || transfer.too_large) {
    return std::unexpected(FetchError{.kind = FetchError::Kind::TooLarge,
                                      .text = fmt::format("The answer is larger than {} bytes.", options.max_bytes)});
  }
  if (code != CURLE_OK) {
    return std::unexpected(
        FetchError{.text = fmt::format("{}", error_text[0] != '\0' ? error_text : curl_easy_strerror(code))});
  }
  // A 404 or 500 gets here too, as libcurl counts an HTTP error status as a completed transfer
  // unless told otherwise.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &transfer.reply.status);
  return std::move(transfer.reply);
}

}  // namespace tvfw
