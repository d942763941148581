#pragma once
// Member order matters everywhere JSON leaves the agent (snapshot, wire bodies,
// stored records), so the ordered variant is the only JSON type we use.
#include <nlohmann/json.hpp>

namespace quorvel {
using Json = nlohmann::ordered_json;
}
