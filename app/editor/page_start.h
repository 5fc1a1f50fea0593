#pragma once
// What the host sends when the page starts: who the host is and the whole state, in one fixed
// order. At the first start setup sends the host part before any tab exists and the messages wait
// in the editor link's queue; when a page loads again, the link has dropped what was queued for
// the old one and `on_page_ready` sends the new page every tab and then the host part again.

#include <functional>

#include "app/shell/shell.h"

namespace tv::app {

// Sends `host`, `windowState`, `updateState`, `theme`, `settings`, `keymap`, `layout`,
// `settingsChanged` and `tabState`, in this order; the last window and tab states sent are
// forgotten first, so both go out even when an earlier page got the same. Called without the
// shell's locks.
void send_host_info(Shell& shell);

// A page that had loaded before is ready again: one `open` per tab in tab order with the tab's
// newest text, `show` for the active tab, then `send_host_info`. A file tab whose text has not
// moved since it was read or written takes its file's content again. The page numbers its
// changes from 1 again, so the tabs forget the sequence numbers of the old page. Called without
// the shell's locks; the files are read with none held.
void on_page_ready(Shell& shell);

namespace testing {
// `on_page_ready` that runs `between` after the files were read and before the tabs are looked
// at again, as another thread's work could.
void on_page_ready_with_pause(Shell& shell, const std::function<void()>& between);
}  // namespace testing

}  // namespace tv::app
