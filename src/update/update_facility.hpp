#pragma once
// What the update task asks of the platform: whether a newer agent exists,
// to put it in place, and to start it.
#include <functional>
#include <optional>
#include <string>

#include "update/update_release.hpp"
#include "util/result.hpp"

namespace quorvel::update {

enum class InstallOutcome {
  installed,  // the new file is in place; restart() starts it
  postponed,  // the gate said no: nothing was replaced, the download is gone
};

// Asked after the download and its checks, right before the file is replaced:
// true lets the replacement and the restart go ahead.
using ReplaceGate = std::function<bool()>;

class UpdateFacility {
 public:
  virtual ~UpdateFacility() = default;

  // Asks `endpoint`: nullopt when there is nothing newer; else the release,
  // or the failure's text.
  virtual Result<std::optional<UpdateRelease>, std::string> check(const std::string& endpoint) = 0;
  // Downloads, verifies and installs the release unless `may_replace` says
  // no; the failure's text when any step fails, with the installed agent left
  // as it was.
  virtual Result<InstallOutcome, std::string> download_and_install(const UpdateRelease& release,
                                                                   const ReplaceGate& may_replace) = 0;
  // Starts the installed version in place of this process.
  virtual void restart() = 0;
};

}  // namespace quorvel::update
