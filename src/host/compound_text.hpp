#pragma once
// COMPOUND_TEXT, the ISO 2022 text type older X clients (Xt, Motif, Tk) store
// window names in, to UTF-8 through Xlib's own text-property conversion.
#include <optional>
#include <string>

namespace quorvel::host {

// Opens a short Xlib connection to `display_name` (null: $DISPLAY) for the
// conversion, which needs one for its atoms. Charsets come from the process's
// locale as the toolkit set it. nullopt when there is no display or the text
// cannot be converted at all.
std::optional<std::string> compound_text_to_utf8(const char* display_name, const std::string& bytes);

}  // namespace quorvel::host
