#pragma once
// The open-files permit of the local-path guard: requests that come from the text of a document
// (note links, images and media) may reach into a network volume only when a file open in a
// tab already lies on it. The user opened that file, so the share is one they use.

#include <sys/types.h>

#include <span>
#include <string>
#include <string_view>

#include "core/documents/guard.h"

namespace tv {

// Whether some listed path can be examined (following symbolic links) and lies on `device`.
// A listed path that cannot be examined is skipped.
[[nodiscard]] bool path_matches_any(std::span<const std::string> paths, dev_t device);

// Whether, for some listed path, its NFC text begins with the NFC text of `prefix`.
[[nodiscard]] bool path_matches_any(std::span<const std::string> paths, std::string_view prefix);

// The guard's permit over the paths of the files open in tabs. It refers to `open_files`, which
// must outlive it.
[[nodiscard]] VolumePermit open_files_permit(std::span<const std::string> open_files);

}  // namespace tv
