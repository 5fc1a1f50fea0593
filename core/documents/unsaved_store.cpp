#include "core/documents/unsaved_store.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/base/strict_json.h"
#include "core/base/sys_path.h"

namespace tv {

namespace {

using json = nlohmann::ordered_json;

constexpr std::array<std::pair<UnsavedCause, std::string_view>, 3> cause_names = {{
    {UnsavedCause::ChangedOnDisk, "changedOnDisk"},
    {UnsavedCause::WriteFailed, "writeFailed"},
    {UnsavedCause::FileDeleted, "fileDeleted"},
}};

std::atomic<std::uint16_t> key_counter{0};

IoError nul_error(std::string_view path) {
  return sys::c_path(path).error();
}

// Creates the folder with all its missing ancestors (permissions 0777 before the creation mask).
IoResult<void> create_folders(std::string_view path) {
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(path), error);
  if (error) return std::unexpected(IoError::from_errno(error.value()));
  return {};
}

IoResult<void> ensure_private_folder(std::string_view folder) {
  const auto parent = std::filesystem::path(folder).parent_path();
  if (!parent.empty()) {
    if (auto made = create_folders(parent.string()); !made) return made;
  }
  if (auto made = sys::mkdir(folder, 0700); !made && !made.error().is(EEXIST)) return made;
  // Also when the folder was there before: the copies hold the user's text.
  return sys::chmod(folder, 0700);
}

// Writes a fresh temporary file with permissions 0600 and flushes it to the disk; whatever was
// planted under its name is never written through, and a failed write leaves nothing behind.
IoResult<void> write_fresh_file(const std::string& path, std::string_view bytes) {
  return sys::write_new_file(path, bytes, 0600, sys::NewFileMode::Exact);
}

// The data folder's lock, which the settings writer takes too: a second process of the same data
// folder (a window that started without the control channel) removes every temporary file of
// the store when it starts, and must not take one that is being written. Where the folder
// cannot be locked the work goes ahead without it.
IoResult<UniqueFd> lock_data_folder(std::string_view store_folder) {
  const auto parent = std::filesystem::path(store_folder).parent_path();
  return sys::lock_folder(parent.empty() ? std::string(".") : parent.string());
}

std::string serialise(const UnsavedDoc& doc) {
  json object = json::object();
  object["name"] = doc.name;
  object["mode"] = doc.mode;
  object["text"] = doc.text;
  if (doc.recovered_from) object["recoveredFrom"] = *doc.recovered_from;
  if (doc.base) object["base"] = *doc.base;
  if (doc.cause) object["cause"] = std::string(unsaved_cause_name(*doc.cause));
  // Texts reach the store from JSON messages and so are valid UTF-8; should a bad byte slip
  // through, a copy with U+FFFD in its place is better than no copy of the user's text.
  return object.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::expected<std::string, std::string> required_string(const json& value, std::string_view field) {
  if (!value.is_string()) return std::unexpected(fmt::format("{} must be a string", field));
  return value.get<std::string>();
}

std::expected<std::optional<std::string>, std::string> optional_string(const json* value, std::string_view field) {
  if (!value || value->is_null()) return std::nullopt;
  if (!value->is_string()) return std::unexpected(fmt::format("{} must be a string or null", field));
  return value->get<std::string>();
}

std::expected<std::optional<UnsavedCause>, std::string> optional_cause(const json* value) {
  if (!value || value->is_null()) return std::nullopt;
  if (value->is_string()) {
    const auto word = value->get<std::string>();
    for (const auto& [cause, name] : cause_names) {
      if (name == word) return cause;
    }
  }
  return std::unexpected(std::string("cause must be changedOnDisk, writeFailed, fileDeleted or null"));
}

// The six fields in record order, from an object (by key) or from an array (by position).
std::expected<UnsavedDoc, std::string> read_fields(const std::array<const json*, 6>& fields) {
  static constexpr std::array<std::string_view, 3> required = {"name", "mode", "text"};
  UnsavedDoc doc;
  std::string* targets[] = {&doc.name, &doc.mode, &doc.text};
  for (std::size_t i = 0; i < required.size(); ++i) {
    if (!fields[i]) return std::unexpected(fmt::format("missing field {}", required[i]));
    auto value = required_string(*fields[i], required[i]);
    if (!value) return std::unexpected(value.error());
    *targets[i] = std::move(*value);
  }
  auto recovered_from = optional_string(fields[3], "recoveredFrom");
  if (!recovered_from) return std::unexpected(recovered_from.error());
  auto base = optional_string(fields[4], "base");
  if (!base) return std::unexpected(base.error());
  auto cause = optional_cause(fields[5]);
  if (!cause) return std::unexpected(cause.error());
  doc.recovered_from = std::move(*recovered_from);
  doc.base = std::move(*base);
  doc.cause = *cause;
  return doc;
}

// The path with its extension (after the last dot of the file name that is not its first
// character) replaced by `extension`.
std::string with_extension(std::string_view path, std::string_view extension) {
  const auto slash = path.rfind('/');
  const std::size_t name_start = slash == std::string_view::npos ? 0 : slash + 1;
  const auto dot = path.rfind('.');
  const bool has_extension = dot != std::string_view::npos && dot > name_start;
  return fmt::format("{}.{}", has_extension ? path.substr(0, dot) : path, extension);
}

}  // namespace

std::string_view unsaved_cause_name(UnsavedCause cause) {
  for (const auto& [value, name] : cause_names) {
    if (value == cause) return name;
  }
  return "";
}

bool is_unsaved_key(std::string_view key) {
  if (key.empty() || key.size() > 64) return false;
  for (const char ch : key) {
    if (!((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9'))) return false;
  }
  return true;
}

std::string new_unsaved_key() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  const std::uint64_t time = nanos < 0 ? 0 : static_cast<std::uint64_t>(nanos);
  // The counter wraps at 16 bits by its type, which is exactly the part of it that the key keeps.
  const std::uint16_t count = key_counter.fetch_add(1, std::memory_order_relaxed);
  return fmt::format("{:032x}{:04x}", time, count);
}

std::string unsaved_file_path(std::string_view folder, std::string_view key) {
  if (folder.empty()) return fmt::format("{}.json", key);
  return fmt::format("{}{}{}.json", folder, folder.ends_with('/') ? "" : "/", key);
}

IoResult<void> store_unsaved(std::string_view folder, const UnsavedDoc& doc) {
  if (!is_unsaved_key(doc.key)) return std::unexpected(IoError::custom("bad key", EINVAL));
  // The standard library's folder calls would cut the path at a NUL byte.
  if (sys::has_nul(folder)) return std::unexpected(nul_error(folder));
  if (auto ready = ensure_private_folder(folder); !ready) return ready;
  const std::string destination = unsaved_file_path(folder, doc.key);
  const std::string temp = destination.substr(0, destination.size() - 4) + "tmp";
  const std::string bytes = serialise(doc);
  const auto folder_lock = lock_data_folder(folder);
  if (auto written = write_fresh_file(temp, bytes); !written) return written;
  if (auto renamed = sys::rename(temp, destination); !renamed) {
    (void)sys::unlink(temp);
    return renamed;
  }
  return sys::fsync_dir(folder);
}

void remove_interrupted_writes(std::string_view folder) {
  if (sys::has_nul(folder)) return;
  std::vector<std::string> temporaries;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(folder), error)) {
    if (entry.path().extension() == ".tmp") temporaries.push_back(entry.path().string());
  }
  if (temporaries.empty()) return;
  // Only while no write of the store is under way, in this process or another.
  const auto folder_lock = lock_data_folder(folder);
  for (const std::string& path : temporaries) (void)sys::unlink(path);
}

std::expected<UnsavedDoc, std::string> read_unsaved_doc(std::string_view bytes) {
  auto value = parse_json_strict(bytes);
  if (!value) return std::unexpected(value.error());
  if (value->is_object()) {
    std::array<const json*, 6> fields{};
    static constexpr std::array<std::string_view, 6> keys = {"name", "mode", "text", "recoveredFrom", "base", "cause"};
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const auto found = value->find(keys[i]);
      if (found != value->end()) fields[i] = &*found;
    }
    return read_fields(fields);
  }
  if (value->is_array()) {
    if (value->size() != 6) return std::unexpected(fmt::format("expected 6 values, found {}", value->size()));
    std::array<const json*, 6> fields{};
    for (std::size_t i = 0; i < fields.size(); ++i) fields[i] = &(*value)[i];
    return read_fields(fields);
  }
  return std::unexpected(std::string("expected an object"));
}

IoResult<void> remove_unsaved(std::string_view folder, std::string_view key) {
  // A name that breaks the key rule never came from the store, so nothing is deleted for it.
  if (!is_unsaved_key(key)) return {};
  auto removed = sys::unlink(unsaved_file_path(folder, key));
  if (!removed && removed.error().is(ENOENT)) return {};
  return removed;
}

UnsavedDoc detach_unsaved_doc(const UnsavedDoc& doc, std::string new_name) {
  return UnsavedDoc{.key = doc.key,
                    .name = std::move(new_name),
                    .mode = doc.mode,
                    .text = doc.text,
                    .recovered_from = doc.recovered_from,
                    .base = std::nullopt,
                    .cause = std::nullopt};
}

IoResult<void> write_file_atomic(std::string_view path, std::string_view bytes) {
  if (sys::has_nul(path)) return std::unexpected(nul_error(path));
  const std::string temp = with_extension(path, "tmp");
  if (auto written = write_fresh_file(temp, bytes); !written) return written;
  return sys::rename(temp, path);
}

void remove_pending_update(std::string_view folder) {
  for (const char* name : {"pending.json", "pending.bin", "pending.tmp"}) {
    (void)sys::unlink(fmt::format("{}/{}", folder, name));
  }
}

}  // namespace tv
