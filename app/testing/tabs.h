#pragma once
// Test support: tabs as the shell holds them, made from real files or from nothing.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "core/documents/document_file.h"
#include "core/documents/tab.h"
#include "core/documents/tab_write.h"

namespace tv::app::testing {

// A Markdown tab of the file at `path`, knowing what the file holds now as its disk text.
inline Tab file_tab(std::string id, const std::string& path) {
  Tab tab;
  tab.id = std::move(id);
  tab.path = path;
  tab.mode = "markdown";
  auto read = read_document_file(path);
  EXPECT_TRUE(read.has_value()) << path;
  if (read) (void)record_disk_text(tab, std::move(*read));
  return tab;
}

// A Markdown tab with no file, whose text starts empty.
inline Tab untitled_tab(std::string id, std::string title = "Untitled") {
  Tab tab;
  tab.id = std::move(id);
  tab.title = std::move(title);
  tab.mode = "markdown";
  tab.disk_text = std::string();
  return tab;
}

}  // namespace tv::app::testing
