// The desktop program's entry.
#include <malloc.h>

#include <csignal>

#include "app/start/entry.h"

int main() {
  // A write to a closed socket or pipe must report an error, not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  // A document travels to the page as several large texts in turn (the file's, the message's,
  // the delivery's), each freed once the next is made. With glibc's default, the first such free
  // raises the threshold for a block of its own to that size, so the later ones come from the
  // heaps and stay with the process after their free: a 5 MB document left some 30 MB behind.
  // A fixed threshold keeps every large block in a mapping of its own, given back on its free.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  tv::app::run();
  return 0;
}
