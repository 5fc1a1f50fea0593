#pragma once
// The handler of menu events.

#include <string>

#include "app/framework/app.h"

namespace tv::app {

void on_menu_event(const tvfw::AppHandle& app, const std::string& id);

}  // namespace tv::app
