/*
 * Finds, fetches and verifies a signed update. `check` fetches the manifest and turns it into a
 * `Release` for the configured platform; the caller passes that release to `download`, which
 * fetches the package and hands it over only after `verify` accepts its signature. The updater
 * keeps nothing but its configuration between calls, so the release carries the URL, signature and
 * version from one step to the next. Failures come back as an `UpdateError` whose kind tells
 * missing release data from a failed request or a bad signature.
 */
#include "app/framework/updater.h"

#include <fmt/format.h>

#include "app/framework/https_fetch.h"
#include "app/framework/minisign.h"
#include "core/base/semver.h"

namespace tvfw {

namespace {

UpdateError no_update(std::string text) {
  return UpdateError{.kind = UpdateError::Kind::NoUpdate, .text = std::move(text)};
}

UpdateError unreachable(std::string text) {
  return UpdateError{.kind = UpdateError::Kind::Unreachable, .text = std::move(text)};
}

UpdateError bad_signature(std::string text) {
  return UpdateError{.kind = UpdateError::Kind::BadSignature, .text = std::move(text)};
}

// A member of another type counts as absent: a numeric `notes` is dropped quietly, while a numeric
// `version` refuses the whole manifest.
std::optional<std::string> text_member(const Json& object, std::string_view name) {
  const auto found = object.find(name);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

FetchOptions fetch_options(const UpdaterConfig& config, std::uint64_t limit) {
  return FetchOptions{.max_bytes = limit,
                      .connect_timeout = config.connect_timeout,
                      .total_timeout = config.total_timeout,
                      .ca_file = config.ca_file};
}

}  // namespace

// Fixed when compiling, so an x86_64 build running under emulation still asks for the x86_64
// package.
std::string this_platform() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#else
  return "linux-unknown";
#endif
}

UpdateResult<Release> release_from_json(const Json& manifest, const std::string& platform) {
  if (!manifest.is_object()) return std::unexpected(no_update("The release data is not a JSON object."));
  auto version = text_member(manifest, "version");
  if (!version) return std::unexpected(no_update("The release data has no version."));
  // Drops one leading `v`, so `v1.2.3` becomes `1.2.3`. The stripped text is what `verify` later
  // compares with the signed version, while `raw_json` keeps the original spelling.
  if (version->starts_with('v')) version->erase(0, 1);
  if (!tv::parse_semver(*version)) {
    return std::unexpected(no_update(fmt::format("The release version {} is no version.", *version)));
  }
  const auto platforms = manifest.find("platforms");
  if (platforms == manifest.end() || !platforms->is_object()) {
    return std::unexpected(no_update("The release data names no platforms."));
  }
  const auto entry = platforms->find(platform);
  if (entry == platforms->end() || !entry->is_object()) {
    return std::unexpected(no_update(fmt::format("The release has no entry for the platform {}.", platform)));
  }
  auto url = text_member(*entry, "url");
  auto signature = text_member(*entry, "signature");
  if (!url || !signature) {
    return std::unexpected(no_update(fmt::format("The release entry for {} lacks its url or signature.", platform)));
  }
  return Release{.version = std::move(*version),
                 .notes = text_member(manifest, "notes"),
                 .pub_date = text_member(manifest, "pub_date"),
                 .raw_json = manifest,
                 .url = std::move(*url),
                 .signature = std::move(*signature)};
}

// With 2.0.0 running, an announced 1.9.0 returns true, so a manifest can lead back to an older
// release. The text comparison is used as soon as either side does not parse.
bool version_differs(const std::string& version, const std::string& current) {
  const auto a = tv::parse_semver(version);
  const auto b = tv::parse_semver(current);
  if (!a || !b) return version != current;
  return !(*a == *b);
}

Result<Updater> Updater::build(UpdaterConfig config) {
  if (!config.endpoint.starts_with("https://")) return std::unexpected("The update endpoint is not an https address.");
  if (auto key = minisign::parse_public_key(config.pubkey); !key) return std::unexpected(key.error());
  return Updater(std::move(config));
}

UpdateResult<std::optional<Release>> Updater::check() const {
  const auto reply = https_get(config_.endpoint, fetch_options(config_, config_.manifest_limit));
  if (!reply) {
    // An answer too large for a manifest is no release data; anything else never reached us.
    if (reply.error().kind == FetchError::Kind::TooLarge) return std::unexpected(no_update(reply.error().text));
    return std::unexpected(unreachable(reply.error().text));
  }
  // A 204 passes this test, but its empty body then fails to parse and also ends as NoUpdate.
  if (reply->status < 200 || reply->status > 299) {
    return std::unexpected(no_update(fmt::format("The update server answered with status {}.", reply->status)));
  }
  const std::string text(reply->body.begin(), reply->body.end());
  // The `false` turns parser exceptions off, so bad text gives a discarded value that must be
  // tested before use.
  Json manifest = Json::parse(text, nullptr, false);
  if (manifest.is_discarded()) return std::unexpected(no_update("The release data is not valid JSON."));
  auto release = release_from_json(manifest, config_.platform);
  if (!release) return std::unexpected(release.error());
  // Running the announced version is a success with an empty optional, not a NoUpdate error.
  if (!version_differs(release->version, config_.current_version)) return std::optional<Release>();
  return std::optional<Release>(std::move(*release));
}

// `on_chunk` is handed to the fetch, which ends before the signature is checked, so its progress
// says nothing about whether the package will be accepted.
UpdateResult<std::vector<std::uint8_t>> Updater::download(
    const Release& release, const std::function<void(std::size_t, std::optional<std::uint64_t>)>& on_chunk) const {
  FetchOptions options = fetch_options(config_, config_.package_limit);
  options.accept = "application/octet-stream";
  options.on_chunk = on_chunk;
  auto reply = https_get(release.url, options);
  if (!reply) {
    // NoUpdate would be wrong here, since a release was found; only its package exceeds
    // `package_limit`.
    if (reply.error().kind == FetchError::Kind::TooLarge) {
      return std::unexpected(UpdateError{.kind = UpdateError::Kind::Other, .text = reply.error().text});
    }
    return std::unexpected(unreachable(reply.error().text));
  }
  if (reply->status < 200 || reply->status > 299) {
    return std::unexpected(unreachable(fmt::format("Download request failed with status: {}", reply->status)));
  }
  // Must stay ahead of the return: it is the only check between the received bytes and the caller.
  if (auto verified = verify(release, reply->body); !verified) return std::unexpected(verified.error());
  return std::move(reply->body);
}

// The order matters: the signed version is read from the comment that `minisign::verify` returns,
// so it is looked at only once the signature has held for these bytes.
UpdateResult<void> Updater::verify(const Release& release, const std::vector<std::uint8_t>& bytes) const {
  const auto key = minisign::parse_public_key(config_.pubkey);
  if (!key) return std::unexpected(bad_signature(key.error()));
  const auto signature = minisign::parse_signature(release.signature);
  if (!signature) return std::unexpected(bad_signature(signature.error()));
  const auto comment = minisign::verify(*key, *signature, bytes);
  if (!comment) return std::unexpected(bad_signature(comment.error()));
  // Without the requirement a signed version is not even read, so one that differs from the
  // release's passes.
  if (!config_.require_signed_version) return {};
  const auto signed_for = minisign::signed_version(*comment);
  if (!signed_for) {
    return std::unexpected(bad_signature(
        "The update signature does not specify the version it was signed for, which `requireSignedVersion` "
        "requires. Re-sign and re-publish this release, or disable `requireSignedVersion`."));
  }
  // Compares exact texts, not parsed versions: `1.2.3` and `v1.2.3` would differ here. This ties
  // the package to the announced version, so a validly signed package of another release is
  // refused.
  if (*signed_for != release.version) {
    return std::unexpected(bad_signature(fmt::format(
        "The update was signed for version {} but the update endpoint announced version {}. The endpoint response "
        "may have been tampered with to force installing a different release.",
        *signed_for, release.version)));
  }
  return {};
}

}  // namespace tvfw
