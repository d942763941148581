#pragma once
// The server as the fuzz targets play it: the next HTTP exchange answers with
// the status and body set here, whatever was asked. The client, its
// classification of answers and the readers after it are the agent's own.
#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel::fuzz {

void set_answer(long status, std::string_view body);
// Exchanges since the last set_answer.
std::size_t exchanges();

}  // namespace quorvel::fuzz
