#pragma once
// The update facility of an agent that runs as an AppImage: the new file is
// downloaded beside the running one, checked against the build's public key
// and renamed over it; the restart is the caller's.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "api/http_transport.hpp"
#include "update/update_facility.hpp"

namespace quorvel::update {

struct AppImageUpdaterOptions {
  // The running AppImage (the APPIMAGE variable); none when the agent runs
  // from anything else, and then it cannot replace itself.
  std::optional<std::filesystem::path> appimage;
  // A minisign public key's text, or the placeholder of an unconfigured build.
  std::string public_key;
  // Asked to start the new file in place of this process.
  std::function<void(const std::filesystem::path& appimage)> restart;
  api::HttpSettings http;
};

class AppImageUpdater final : public UpdateFacility {
 public:
  explicit AppImageUpdater(AppImageUpdaterOptions options) : options_(std::move(options)) {}

  Result<std::optional<UpdateRelease>, std::string> check(const std::string& endpoint) override;
  Result<InstallOutcome, std::string> download_and_install(const UpdateRelease& release,
                                                           const ReplaceGate& may_replace) override;
  void restart() override;

 private:
  AppImageUpdaterOptions options_;
};

// The AppImage this process runs from (util/running_appimage: APPIMAGE, when
// APPDIR holds this process's executable), the key
// this build was configured with, and the default HTTP settings.
// `public_key`, when given, replaces the build's key (the simulator's flag;
// the app always uses the build's).
std::shared_ptr<UpdateFacility> appimage_updater_from_environment(
    std::function<void(const std::filesystem::path& appimage)> restart,
    std::optional<std::string> public_key = std::nullopt);

}  // namespace quorvel::update
