#include "app/window_events.h"

#include "app/shell.h"

namespace tv::app {

void on_window_event(const tvfw::Window& window, tvfw::WindowEvent& event) {
  if (event.kind != tvfw::WindowEvent::Kind::CloseRequested) return;
  // The window stays; the quit path decides when the process ends.
  event.prevent_close();
  request_exit(window.app());
}

}  // namespace tv::app
