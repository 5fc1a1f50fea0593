#include "app/shell/dialogs.h"

namespace tv::app {

void deliver_dialog_result(Shell&, std::string_view, std::string_view) {
  // No dialog is shown in the page until the document shell asks its questions there, so no
  // answer has anyone waiting for it.
}

}  // namespace tv::app
