#pragma once
// The native dialogs plugin: messages and questions, and the file dialogs. Every call blocks
// until the user answers; off the main thread the dialog runs there while the caller waits.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/framework/app.h"

namespace tvfw {

enum class MessageLevel { Info, Warning, Error };

struct MessageDialogSpec {
  std::string title;
  std::string text;
  MessageLevel level = MessageLevel::Info;
  // Button labels, left to right; a single "OK" when empty. The last one is the default.
  std::vector<std::string> buttons;
  std::optional<Window> parent;
};

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot; "*" matches every file
};

struct FileDialogSpec {
  std::string title;
  std::optional<std::string> directory;
  std::optional<std::string> file_name;  // the proposed name (save)
  std::vector<FileFilter> filters;
  bool multiple = false;  // open
  std::optional<Window> parent;
};

class DialogPlugin final : public Plugin {
 public:
  [[nodiscard]] std::string_view name() const override { return "dialog"; }
  void setup(const AppHandle& app) override { app_.emplace(app); }

  // The index of the chosen button, or nothing when the dialog was closed without a choice.
  [[nodiscard]] std::optional<std::size_t> message(MessageDialogSpec spec) const;
  // The chosen files (empty when cancelled).
  [[nodiscard]] std::vector<std::string> open_files(FileDialogSpec spec) const;
  [[nodiscard]] std::optional<std::string> save_file(FileDialogSpec spec) const;
  [[nodiscard]] std::optional<std::string> pick_folder(FileDialogSpec spec) const;

 private:
  std::optional<AppHandle> app_;
};

}  // namespace tvfw
