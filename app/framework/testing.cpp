#include "app/framework/testing.h"

#include "app/framework/gtk_core.h"

namespace tvfw::testing {

AppHandle detached_app() {
  return AppHandle(std::make_shared<AppCore>());
}

}  // namespace tvfw::testing
