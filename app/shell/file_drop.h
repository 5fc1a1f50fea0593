#pragma once
// Files dropped on the window wait here until the page says where they go.

#include <string>
#include <vector>

namespace tv::app {

struct PendingDrop {
  std::string id;  // "d" and a number
  std::vector<std::string> paths;
};

}  // namespace tv::app
