#pragma once
// The self-update plugin's updater: the release manifest over HTTPS, the package with its
// minisign signature, and the rules that decide what counts as a signed update.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/framework/result.h"

namespace tvfw {

struct UpdaterConfig {
  std::string endpoint;  // the release manifest
  std::string pubkey;    // the minisign public key file's text in Base64
  bool require_signed_version = true;
  std::string current_version;
  std::string platform;  // the manifest's key for this system, such as "linux-x86_64"
  std::optional<std::string> ca_file;
  std::chrono::milliseconds connect_timeout{30'000};
  std::chrono::milliseconds total_timeout{60'000};
  std::uint64_t manifest_limit = 1ull << 20;
  std::uint64_t package_limit = 512ull << 20;
};

// The update the manifest offers for this platform.
struct Release {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  Json raw_json;  // the manifest as the server sent it
  std::string url;
  std::string signature;  // the signature file in Base64
};

struct UpdateError {
  enum class Kind {
    NoUpdate,      // no valid release data, or none for this platform
    Unreachable,   // the request failed, or the download's status was not 2xx
    BadSignature,  // the signature does not decode, verify, or name the release's version
    Other,
  };
  Kind kind = Kind::Other;
  std::string text;
};

template <class T>
using UpdateResult = std::expected<T, UpdateError>;

// The platform key of this build: "linux-" and the architecture it was built for.
[[nodiscard]] std::string this_platform();

// The manifest's release for `platform`, or NoUpdate.
[[nodiscard]] UpdateResult<Release> release_from_json(const Json& manifest, const std::string& platform);

// Whether `version` counts as an update of `current`: any difference of its parts does, so an
// older release counts too. Versions that do not parse differ when their texts do.
[[nodiscard]] bool version_differs(const std::string& version, const std::string& current);

class Updater {
 public:
  static Result<Updater> build(UpdaterConfig config);

  // The release when the manifest offers one that differs from the running version, none when
  // it offers the running version.
  [[nodiscard]] UpdateResult<std::optional<Release>> check() const;

  // The package, verified against the release's signature.
  [[nodiscard]] UpdateResult<std::vector<std::uint8_t>> download(
      const Release& release, const std::function<void(std::size_t, std::optional<std::uint64_t>)>& on_chunk) const;

  // The key id, both signatures, and (when required) the signed version equal to the release's.
  [[nodiscard]] UpdateResult<void> verify(const Release& release, const std::vector<std::uint8_t>& bytes) const;

  [[nodiscard]] const UpdaterConfig& config() const { return config_; }

 private:
  explicit Updater(UpdaterConfig config) : config_(std::move(config)) {}
  UpdaterConfig config_;
};

}  // namespace tvfw
