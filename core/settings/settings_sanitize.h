#pragma once
// Brings loaded settings into range: reading only checks the shape of each value, so a theme the
// page does not know, a zoom of 7 or the same file remembered under two Unicode spellings still
// get through. Every correction is silent; nothing here fails or logs.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/settings/settings.h"

namespace tv {

// Corrects every key by its rule (ranges, known words, NFC duplicates, limits), rebuilds the
// keymap and the view modes from what they hold, and completes the agent permissions.
void sanitize_settings(AppSettings& settings);

// Stores a zoom: not finite gives 1.0; otherwise clamped to 0.5 .. 2.0 and rounded to one
// decimal, halves away from zero.
void set_zoom(AppSettings& settings, double zoom);

// Stores a content width: none or not a number is full width; otherwise at least 400, rounded
// to a whole number, halves to even.
void store_content_width(AppSettings& settings, std::optional<double> width);

// A JSON object of string values, in list order.
[[nodiscard]] Json string_pairs_to_json(const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace tv
