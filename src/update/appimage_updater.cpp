#include "update/appimage_updater.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "api/api_client.hpp"
#include "update/minisign.hpp"
#include "update/public_key.hpp"
#include "update/release_check.hpp"
#include "update/release_download.hpp"
#include "update/signed_release.hpp"
#include "update/temporary_file.hpp"
#include "util/running_appimage.hpp"
#include "util/version.hpp"

namespace quorvel::update {
namespace {

Result<MinisignKey, std::string> update_key(std::string_view text) {
  if (text == kUnconfiguredPublicKey) {
    return Err{std::string("the update's signature cannot be verified: this build has no update public key")};
  }
  auto key = parse_minisign_key(text);
  if (!key) return Err{"the update's signature cannot be verified: " + key.error()};
  return key;
}

// The new file keeps the old one's permissions, and whoever may read it may run it.
Result<mode_t, std::string> installed_mode(const std::filesystem::path& appimage) {
  struct stat st {};
  if (::stat(appimage.c_str(), &st) != 0) {
    return Err{"the running AppImage " + appimage.string() + " cannot be read: " + std::strerror(errno)};
  }
  mode_t mode = st.st_mode & 07777;
  if (mode & S_IRUSR) mode |= S_IXUSR;
  if (mode & S_IRGRP) mode |= S_IXGRP;
  if (mode & S_IROTH) mode |= S_IXOTH;
  return mode;
}

}  // namespace

Result<std::optional<UpdateRelease>, std::string> AppImageUpdater::check(const std::string& endpoint) {
  return check_for_release(endpoint, options_.http);
}

Result<InstallOutcome, std::string> AppImageUpdater::download_and_install(const UpdateRelease& release,
                                                                         const ReplaceGate& may_replace) {
  if (!options_.appimage) {
    return Err{std::string("this agent is not running from an AppImage and cannot replace itself")};
  }
  const std::filesystem::path& appimage = *options_.appimage;
  // Refused before the download: without a key nothing would be installed anyway.
  auto key = update_key(options_.public_key);
  if (!key) return Err{std::move(key).error()};
  auto mode = installed_mode(appimage);
  if (!mode) return Err{std::move(mode).error()};

  auto file = TemporaryFile::beside(appimage);
  if (!file) return Err{std::move(file).error()};
  if (auto got = download_to(release.url, *file, options_.http); !got) return Err{std::move(got).error()};
  auto verified = verify_minisign_file(*key, minisign_signature_text(release.signature), file->path());
  if (!verified) return Err{std::move(verified).error()};
  if (auto signed_as = check_signed_release(*verified, release.version, kAgentVersion); !signed_as) {
    return Err{std::move(signed_as).error()};
  }
  if (!may_replace()) return InstallOutcome::postponed;
  if (auto replaced = file->replace(appimage, *mode); !replaced) return Err{std::move(replaced).error()};
  return InstallOutcome::installed;
}

void AppImageUpdater::restart() {
  if (options_.appimage && options_.restart) options_.restart(*options_.appimage);
}

std::shared_ptr<UpdateFacility> appimage_updater_from_environment(
    std::function<void(const std::filesystem::path& appimage)> restart, std::optional<std::string> public_key) {
  AppImageUpdaterOptions options{
      .appimage = util::running_appimage_from_environment(),
      .public_key = public_key ? std::move(*public_key) : std::string(configured_public_key()),
      .restart = std::move(restart),
      .http = api::default_http_settings(),
  };
  return std::make_shared<AppImageUpdater>(std::move(options));
}

}  // namespace quorvel::update
