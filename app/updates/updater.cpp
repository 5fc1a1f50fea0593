#include "app/updates/updater.h"

namespace tv::app {

void restore_downloaded_update(Shell& shell) {
  // This build has no update server to download from, so nothing was downloaded; a pending
  // update left by another build stays where it is, untouched.
  (void)shell;
}

void update_schedule_thread(std::shared_ptr<Shell> shell, Receiver<Signal> waker) {
  // Without an update server there is nothing to check; the thread only waits to be woken.
  (void)shell;
  while (waker.recv()) {
  }
}

}  // namespace tv::app
