#include "app/shell/links.h"

namespace tv::app {

void follow_link(Shell&, const std::string&, const std::optional<std::string>&, const std::string&) {
  // Links open nothing until the document shell follows them.
}

}  // namespace tv::app
