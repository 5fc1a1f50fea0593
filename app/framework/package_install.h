#pragma once
// Installing an update package (a gzip'd tar of one folder) over the running program's folder:
// extracted beside it into a fresh folder under strict rules, swapped in whole with one atomic
// exchange, and started with the program's own arguments. Every failure before the new program
// runs leaves the install folder as it was.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "app/framework/result.h"

namespace tvfw {

struct PackageRules {
  std::string program_name = "tessaravine";          // the executable the tree must hold
  std::string marker_name = ".tessaravine-install";  // the file packaging puts beside it
  std::uint64_t max_bytes = 1ull << 30;              // of all files together
  std::uint64_t max_entries = 20'000;
};

// A package extracted beside the install folder: `staging` is the fresh folder ("{parent}/
// .tessaravine-update-XXXXXX"), `tree` the package's one top folder inside it.
struct StagedPackage {
  std::string staging;
  std::string tree;
};

// Extracts `package` into a fresh folder beside `install_dir` and checks it: only regular
// files, folders and symbolic links that stay inside the tree; no set-user or set-group bits;
// at most the rules' size and entry count; one top folder holding an executable program and the
// marker. Everything is flushed to the disk before it returns. A failure removes what it made.
[[nodiscard]] Result<StagedPackage> stage_package(std::span<const std::uint8_t> package, const std::string& install_dir,
                                                  const PackageRules& rules);

// Removes a folder tree without following any link inside it; a missing one is no error.
[[nodiscard]] Result<void> remove_tree(const std::string& path);

struct SwapSteps {
  // Runs after the swap, right before the new program starts (the pending files go).
  std::function<void()> after_swap;
};

// Exchanges the staged tree with `install_dir` (one atomic rename), then replaces this process
// with the new program "{install_dir}/{program}" and `args`. The old tree is removed once the
// new program runs, by a helper process of its own. When the exchange or the start fails, the
// install folder is put back as it was, the staged tree is removed, and the error returns.
[[nodiscard]] Result<void> swap_and_exec(const StagedPackage& staged, const std::string& install_dir,
                                         const PackageRules& rules, const std::vector<std::string>& args,
                                         const SwapSteps& steps);

// The arguments this process was started with, after the program's own name.
[[nodiscard]] std::vector<std::string> own_arguments();

}  // namespace tvfw
