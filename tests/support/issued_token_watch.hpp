#pragma once
// Every logger's lines for the life of the object, and those that carry a
// secret the development server issued. Each kind of secret it hands out has
// its own prefix (access and refresh tokens, device codes), so any one of
// them is found, including those renewed and dropped during a test.
#include <memory>
#include <string>
#include <vector>

#include "store/store_test_support.hpp"
#include "util/log.hpp"

namespace quorvel::test {

class IssuedTokenWatch {
 public:
  IssuedTokenWatch() {
    for (spdlog::logger* logger : {&log::shell(), &log::engine(), &log::db(), &log::sync(), &log::credentials(),
                                   &log::host(), &log::activity()}) {
      captures_.push_back(std::make_unique<LogCapture>(*logger));
    }
  }

  std::vector<std::string> lines_with_tokens() const {
    std::vector<std::string> found;
    for (const auto& capture : captures_) {
      for (const std::string& line : capture->lines()) {
        for (const char* prefix : {"qat_", "qrt_", "qdc_"}) {
          if (line.find(prefix) != std::string::npos) {
            found.push_back(line);
            break;
          }
        }
      }
    }
    return found;
  }

 private:
  std::vector<std::unique_ptr<LogCapture>> captures_;
};

}  // namespace quorvel::test
