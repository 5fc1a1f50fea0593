#include "app/menu_actions.h"

namespace tv::app {

void on_menu_event(const tvfw::AppHandle&, const std::string&) {
  // Menu actions run on the document shell; before it exists every menu event is ignored.
}

}  // namespace tv::app
