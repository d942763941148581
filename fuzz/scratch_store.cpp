#include "scratch_store.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace quorvel::fuzz {
namespace {

struct Scratch {
  std::filesystem::path dir;
  std::shared_ptr<db::LocalStore> store;

  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    dir = pattern;
    auto opened = db::LocalStore::open(dir / "agent.db");
    if (!opened) {
      std::fprintf(stderr, "the scratch store did not open: %s\n", opened.error().message.c_str());
      std::abort();
    }
    store = std::move(opened).value();
  }
  ~Scratch() {
    store.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
};

}  // namespace

db::LocalStore& scratch_store() {
  static Scratch scratch;
  return *scratch.store;
}

}  // namespace quorvel::fuzz
