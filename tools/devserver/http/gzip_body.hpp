#pragma once
// Bodies sent gzip-compressed, so tests can serve what a hostile server
// would: a few kilobytes on the wire that inflate to many megabytes.
#include <string>

namespace quorvel::devserver {

std::string gzip(const std::string& plain);

}  // namespace quorvel::devserver
