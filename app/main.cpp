// The desktop program's entry.
#include <csignal>

#include "app/start/entry.h"

int main() {
  // A write to a closed socket or pipe must report an error, not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  tv::app::run();
  return 0;
}
