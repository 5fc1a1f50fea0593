#pragma once
// Making the files that an agent or a link asks for before they open: the folder chain and an
// empty file, never replacing one that is there.

#include <string_view>

#include "core/base/os_error.h"

namespace tv {

// Creates the folder and every missing folder above it (0777 before the process umask). A folder
// that is there already counts as made; a file in the way is an error.
[[nodiscard]] IoResult<void> create_folder_chain(std::string_view folder);

// Creates an empty file that must not exist yet (0666 before the umask); a file already there
// is success and stays as it is.
[[nodiscard]] IoResult<void> create_file_if_missing(std::string_view path);

// Creates an empty file that must not exist yet (0666 before the umask). Anything already at the
// path, a symbolic link included, is the error EEXIST and is left as it is.
[[nodiscard]] IoResult<void> create_new_file(std::string_view path);

}  // namespace tv
