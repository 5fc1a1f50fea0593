// The desktop program's entry.
#include "app/process_logger.h"
#include "core/instance.h"
#include "core/log.h"

int main() {
  tv::app::install_process_logger();
  const auto instance = tv::instance_name();
  tv::log::info("tessaravine_lib", "Tessaravine starts{}", instance ? " as instance " + *instance : std::string());
  return 0;
}
