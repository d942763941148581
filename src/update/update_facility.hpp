#pragma once
// What the update task asks of the platform: whether a newer agent exists,
// to put it in place, and to start it.
#include <optional>
#include <string>

#include "update/update_release.hpp"
#include "util/result.hpp"

namespace quorvel::update {

class UpdateFacility {
 public:
  virtual ~UpdateFacility() = default;

  // Asks `endpoint`: nullopt when there is nothing newer; else the release,
  // or the failure's text.
  virtual Result<std::optional<UpdateRelease>, std::string> check(const std::string& endpoint) = 0;
  // Downloads, verifies and installs the release; the failure's text when any
  // step fails, with the installed agent left as it was.
  virtual Status<std::string> download_and_install(const UpdateRelease& release) = 0;
  // Starts the installed version in place of this process.
  virtual void restart() = 0;
};

}  // namespace quorvel::update
