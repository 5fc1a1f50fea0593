#pragma once
// The local-path guard: whether the application may touch a path without reaching into a
// network volume. Note links and media requests come from the page, that is from the text of
// a document; they must not make the application contact a share unless the caller allows
// that share (for links and media: a file open in a tab lies on it).
//
// The guard walks the path from the root folder by folder, tests each folder's volume, follows
// symbolic links itself and checks their targets the same way. It reads the path as the system
// will when it opens it: a ".." goes up from wherever the links before it led. It changes
// nothing on disk, holds no lock and never fails: every problem folds into refused or allowed.

#include <sys/types.h>

#include <functional>
#include <string_view>

#include "core/documents/network_volume.h"

namespace tv {

// Asked with the device number (`st_dev`) of a folder on a network volume: may the walk go on
// through that volume?
using VolumePermit = std::function<bool(dev_t)>;

// The permit that allows no network volume (the start folder of folder dialogs).
[[nodiscard]] const VolumePermit& never_permit();

// More symbolic links than this in a chain are refused.
inline constexpr unsigned max_link_depth = 16;

// True means refused, false allowed. `depth` counts the symbolic links followed so far; callers
// start at 0. Refuses an empty or relative path.
[[nodiscard]] bool check_local_path(std::string_view path, const VolumePermit& permit, unsigned depth = 0);

// The same with the volume test of `probe`.
[[nodiscard]] bool check_local_path(const VolumeProbe& probe, std::string_view path, const VolumePermit& permit,
                                    unsigned depth = 0);

}  // namespace tv
