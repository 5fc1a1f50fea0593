#pragma once
// New sheets: a new document is an empty Markdown file from its first moment, in the folder the
// settings choose, so that saving has a path at once. A new sheet never replaces a file and
// never takes over one that another program made meanwhile.

#include <functional>
#include <string>
#include <string_view>

#include "app/shell/shell.h"

namespace tv::app {

// Makes "Untitled.md" (or the first free "Untitled {n}.md", in the user-interface language) in
// the active file's folder (location "currentFolder") or the fixed folder, and opens it. Any
// failure is logged and gives an untitled tab instead. The tab's id. Called without a shell lock.
std::string new_sheet(Shell& shell, bool focus);

// The same, with `before_create` run for each free name just before its file is made: tests make
// the file there to stand for another program that was quicker.
std::string new_sheet(Shell& shell, bool focus, const std::function<void(const std::string& path)>& before_create);

// The menu's and the page's "new": an untitled tab when the location is "ask" (its folder is
// chosen when it is first saved), else a new sheet. Both are shown.
std::string new_document(Shell& shell);

}  // namespace tv::app
