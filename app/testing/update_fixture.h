/*
 * Lets updater tests run against real openssl, python3 and minisign processes. `TestCa` and
 * `SigningKey` do their work through `run_program` and throw when a tool fails, so a missing tool
 * shows up at construction. A `TestCa` has to exist before an `HttpsTestServer`, which hands its
 * certificate and key paths to the server process. After that, the test and the server share
 * files: routes are written to one, and requests are read back from another. `make_package` stands
 * apart and returns bytes in memory, while `SigningKey` works on paths, so a package must be
 * written to a file before it can be signed.
 */
#pragma once
// Test support for the updater: a certificate authority made at test time, a loopback HTTPS
// server (https_test_server.py) with its routes and request log, signing keys and signatures
// made by the reference signer `minisign`, and gzip'd tar packages built entry by entry (hostile
// ones included).

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <sodium.h>

#include "app/framework/updater.h"
#include "core/base/strict_json.h"
#include "core/testing/files.h"
#include "core/testing/temp_dir.h"

// Passed to both spawns below, so the child programs run with the test's own environment.
extern char** environ;

namespace tv::app::testing {

// Runs a program (by absolute path) with its output silenced; its exit status, -1 when it did
// not exit.
inline int run_program(const std::vector<std::string>& argv) {
  // The pointers borrow from `argv`, which outlives the spawn. `posix_spawn` wants a `char*
  // const[]` ending in a null pointer, hence the cast and the extra entry.
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // A tool that reads its standard input gets end of file at once instead of waiting for someone
  // to type.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // `posix_spawn` returns an error number rather than setting `errno`, so any nonzero value means
  // that no child needs waiting for.
  if (spawned != 0) return -1;
  int status = 0;
  // A child ended by a signal has no exit status and gives -1, so callers can take 0 alone as
  // success.
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

inline std::string base64(std::string_view bytes) {
  // The length macro counts the terminating NUL that libsodium writes: 3 bytes need 4 characters
  // and the NUL, so 5. The last `resize` drops the NUL and leaves 4; empty input goes from 1 to 0.
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);
  return text;
}

// A CA and a certificate for 127.0.0.1 that it signed, made with openssl.
class TestCa {
 public:
  // The steps build on each other: the authority's key and self-signed certificate, the extension
  // file, the server's key and request, and last the certificate that the authority signs from
  // that request.
  TestCa() {
    const auto openssl = [&](std::vector<std::string> args) {
      args.insert(args.begin(), "/usr/bin/openssl");
      // With the program path inserted at the front, `args[1]` is the openssl subcommand, so the
      // error says "req" or "x509".
      if (run_program(args) != 0) throw std::runtime_error("openssl failed: " + args[1]);
    };
    openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Updater Test CA", "-keyout",
             dir_.file("ca.key"), "-out", ca()});
    // Clients match the host against the subject alternative names, and an address needs an `IP:`
    // entry there; the common name alone would not do.
    tv::testing::write_file(dir_.file("ext.cnf"),
                            "basicConstraints=CA:FALSE\nsubjectAltName=IP:127.0.0.1,DNS:localhost\n");
    openssl({"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", key(), "-out",
             dir_.file("server.csr")});
    openssl({"x509", "-req", "-in", dir_.file("server.csr"), "-CA", ca(), "-CAkey", dir_.file("ca.key"),
             "-CAcreateserial", "-days", "2", "-extfile", dir_.file("ext.cnf"), "-out", cert()});
  }
  [[nodiscard]] std::string ca() const { return dir_.file("ca.pem"); }
  [[nodiscard]] std::string cert() const { return dir_.file("server.pem"); }
  [[nodiscard]] std::string key() const { return dir_.file("server.key"); }

 private:
  tv::testing::TempDir dir_;
};

// The loopback server; stopped (by its process id) when it goes.
class HttpsTestServer {
 public:
  explicit HttpsTestServer(const TestCa& ca) {
    // Routes and log are both written before the spawn, so the files named on the command line
    // exist when the server starts.
    set_routes(Json::object());
    tv::testing::write_file(log_path(), "");
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The server's standard output becomes the pipe. The parent closes its own write end after the
    // spawn, since otherwise reading from a server that died early would wait forever instead of
    // meeting end of file.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> argv{"/usr/bin/python3", TESSARAVINE_HTTPS_TEST_SERVER, ca.cert(), ca.key(), routes_path(),
                                  log_path()};
    std::vector<char*> args;
    for (auto& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) throw std::runtime_error("cannot start the test server");
    FILE* from = ::fdopen(out[0], "r");
    // Blocks until the server prints its ports, which also serves as the signal that it has
    // started. "PORTS 4001 4002" sets the HTTPS port to 4001 and the plain HTTP port to 4002.
    if (from == nullptr || std::fscanf(from, "PORTS %d %d", &port_, &http_port_) != 2) {
      throw std::runtime_error("the test server did not start");
    }
    ::fclose(from);
  }
  ~HttpsTestServer() {
    ::kill(pid_, SIGTERM);
    // Waiting reaps the child and makes sure that it has ended before `dir_`, destroyed after this
    // body, goes.
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  // A copy would signal and wait for the same process a second time.
  HttpsTestServer(const HttpsTestServer&) = delete;
  HttpsTestServer& operator=(const HttpsTestServer&) = delete;

  [[nodiscard]] std::string url(std::string_view path) const {
    return fmt::format("https://127.0.0.1:{}{}", port_, path);
  }
  [[nodiscard]] std::string http_url(std::string_view path) const {
    return fmt::format("http://127.0.0.1:{}{}", http_port_, path);
  }
  // Replaces the whole file, so routes from an earlier call must be passed again to be kept.
  void set_routes(const Json& routes) const { tv::testing::write_file(routes_path(), routes.dump()); }
  // Every request so far: {"path", "accept"}.
  [[nodiscard]] std::vector<Json> requests() const {
    std::vector<Json> lines;
    // A log that cannot be read counts as one without requests.
    const auto text = tv::testing::read_file(log_path()).value_or("");
    std::size_t at = 0;
    while (at < text.size()) {
      const auto end = text.find('\n', at);
      lines.push_back(Json::parse(text.substr(at, end - at)));
      at = end + 1;
    }
    return lines;
  }

 private:
  [[nodiscard]] std::string routes_path() const { return dir_.file("routes.json"); }
  [[nodiscard]] std::string log_path() const { return dir_.file("requests.log"); }
  tv::testing::TempDir dir_;
  pid_t pid_ = -1;
  int port_ = 0;
  int http_port_ = 0;
};

// A minisign key pair made by the reference signer, without a password.
class SigningKey {
 public:
  SigningKey() {
    // `-W` leaves the secret key without a password, so that `sign` can run with no one to answer
    // a prompt.
    if (run_program({"/usr/bin/minisign", "-G", "-W", "-p", public_file(), "-s", secret_file()}) != 0) {
      throw std::runtime_error("minisign -G failed");
    }
  }
  [[nodiscard]] std::string public_file() const { return dir_.file("key.pub"); }
  [[nodiscard]] std::string secret_file() const { return dir_.file("key.sec"); }
  // The key as the configuration carries it.
  [[nodiscard]] std::string config_pubkey() const { return base64(*tv::testing::read_file(public_file())); }
  // The signature file's text for `file`; "ED" unless `legacy`.
  [[nodiscard]] std::string sign(const std::string& file, const std::string& trusted_comment,
                                 bool legacy = false) const {
    const std::string out = file + ".minisig";
    std::vector<std::string> args{"/usr/bin/minisign", "-S", "-s", secret_file(), "-m", file, "-x", out, "-t",
                                  trusted_comment};
    // The legacy form signs the file's bytes directly, the default form their BLAKE2b hash.
    if (legacy) args.push_back("-l");
    if (run_program(args) != 0) throw std::runtime_error("minisign -S failed");
    return *tv::testing::read_file(out);
  }
  // Whether the reference accepts `signature` (the file's text) for `file`.
  [[nodiscard]] bool reference_accepts(const std::string& file, const std::string& signature) const {
    // The name differs from the one `sign` writes, so checking an altered signature leaves the
    // signed file's own ".minisig" in place.
    const std::string sig = file + ".check.minisig";
    tv::testing::write_file(sig, signature);
    // Any other outcome, even a minisign that cannot be run, counts as not accepted.
    return run_program({"/usr/bin/minisign", "-V", "-q", "-p", public_file(), "-m", file, "-x", sig}) == 0;
  }

 private:
  tv::testing::TempDir dir_;
};

// One entry of a test package.
struct PackageEntry {
  // Handed to libarchive as given, so a test can put ".." or a leading slash here. Tests fill this
  // struct by position: name, type, content, mode.
  std::string name;
  enum class Type { File, Folder, Link, Device, HardLink } type = Type::File;
  std::string content;  // a file's bytes, a link's target
  unsigned mode = 0644;
};

// A gzip'd tar of the entries, in order.
inline std::string make_package(const std::vector<PackageEntry>& entries) {
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  // The finished archive has to fit in these 1 << 22 = 4,194,304 bytes.
  std::vector<char> buffer(1 << 22);
  std::size_t used = 0;
  std::string out;
  archive_write_open_memory(a, buffer.data(), buffer.size(), &used);
  for (const auto& item : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, item.name.c_str());
    archive_entry_set_perm(entry, item.mode);
    switch (item.type) {
      case PackageEntry::Type::File:
        archive_entry_set_filetype(entry, AE_IFREG);
        // A tar header states the size ahead of the data, so it must be set before the header is
        // written.
        archive_entry_set_size(entry, static_cast<la_int64_t>(item.content.size()));
        break;
      case PackageEntry::Type::Folder: archive_entry_set_filetype(entry, AE_IFDIR); break;
      case PackageEntry::Type::Link:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, item.content.c_str());
        break;
      case PackageEntry::Type::Device:
        archive_entry_set_filetype(entry, AE_IFCHR);
        // Character device 1:3 is /dev/null on Linux. It is only described in the archive, so no
        // privilege is needed.
        archive_entry_set_rdev(entry, makedev(1, 3));
        break;
      case PackageEntry::Type::HardLink:
        // A hard link is a regular file entry that names its target; it has no size set and gets
        // no data.
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, item.content.c_str());
        break;
    }
    archive_write_header(a, entry);
    // For both kinds of link `content` is the target, already stored in the header, so only files
    // write it as data.
    if (item.type == PackageEntry::Type::File && !item.content.empty()) {
      archive_write_data(a, item.content.data(), item.content.size());
    }
    archive_entry_free(entry);
  }
  // Closing flushes the gzip filter and writes the end of the archive, so `used` is final only
  // from here on.
  archive_write_close(a);
  archive_write_free(a);
  // Compressed bytes may include NULs, so the string is built from an explicit length.
  return std::string(buffer.data(), used);
}

}  // namespace tv::app::testing
