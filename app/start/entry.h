#pragma once
// The desktop program's entry: from the first instruction to the window framework's loop.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tv::app {

// Installs the logger, reads the command line, claims the control channel or hands the files
// to the running instance, wires the window framework and runs its loop. Returns only after a
// hand-off (the process then ends with status 0); "--register" and "--unregister" end it with
// status 1, a failed start with 101.
void run();

// "Tessaravine: --register and --unregister are for Windows. Linux packages install a .desktop
// file." on standard output.
void print_registration_options_notice();

// The process's arguments after the program's path; those that are not valid UTF-8 are
// skipped with a warning (they could not travel in JSON).
[[nodiscard]] std::vector<std::string> collect_args();
[[nodiscard]] std::vector<std::string> collect_args_from(std::span<const std::string> process_args);

// Whether the arguments ask for the registration notice.
[[nodiscard]] bool asks_for_registration(std::span<const std::string> args);

// The file arguments (every argument but those of two or more characters that begin with two
// hyphens), made absolute against `working_folder` and normalised, in order; an argument that
// does not normalise (relative, with no working folder) is dropped.
[[nodiscard]] std::vector<std::string> file_arguments(std::string_view working_folder,
                                                      std::span<const std::string> args);

// Whether the file information of `path` can be read (symbolic links followed).
[[nodiscard]] bool package_cache_exists(const std::string& path);

// The foreign-package check: runs only when APPDATA and LOCALAPPDATA are both set, and logs
// when the program runs inside another application's package.
void check_foreign_package(std::span<const std::string> args);

}  // namespace tv::app
