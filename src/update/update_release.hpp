#pragma once
// A newer agent the server offers: what the check found and the install takes.
#include <string>

namespace quorvel::update {

struct UpdateRelease {
  std::string version;
  std::string notes;
  std::string pub_date;
  std::string url;        // the new AppImage
  std::string signature;  // minisign signature of the file at `url`
};

}  // namespace quorvel::update
