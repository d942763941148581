#pragma once
// Files replaced whole or not at all: a reader, or a run after a power cut,
// sees either the old content or the new one, never a mix or a stub.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace quorvel::util {

// Ends the name of a file still being written, so a sweep after a crash can
// tell it from a finished one (and desktops ignore it, as it ends in no
// known extension).
inline constexpr std::string_view kTemporarySuffix = ".partial";

// Writes `bytes` to a fresh temporary file beside `target` (its name is the
// target's, a random part and kTemporarySuffix), with permissions `mode`,
// flushes it to disk, renames it over `target` and flushes the folder. The
// folder must exist. On any failure the temporary file is gone and the error
// names the step and the system's text.
Status<std::string> write_file_atomically(const std::filesystem::path& target,
                                          std::span<const std::uint8_t> bytes, mode_t mode);
Status<std::string> write_file_atomically(const std::filesystem::path& target, std::string_view text,
                                          mode_t mode);

// Flushes a folder's entry list: a rename lives there, and without this a
// power cut can bring back the old name, or none.
Status<std::string> sync_folder(const std::filesystem::path& dir);

}  // namespace quorvel::util
