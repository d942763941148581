#pragma once
// Texts from outside (a server's message, a window title, a path) may carry
// line breaks and terminal controls; written raw they could start a record of
// their own.
#include <string>
#include <string_view>

namespace quorvel::util {

// `text` with every control character written out: "\n", "\r" and "\t" as
// such, other C0 controls and DEL as "\xNN", the C1 controls and the Unicode
// line and paragraph separators as "\uNNNN". Everything else is kept as it is.
std::string escape_controls(std::string_view text);

}  // namespace quorvel::util
