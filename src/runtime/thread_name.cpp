#include "runtime/thread_name.hpp"

#include <pthread.h>

#include <algorithm>

namespace quorvel::runtime {

std::string thread_name(std::string_view base, std::string_view suffix) {
  suffix = suffix.substr(0, kMaxThreadNameLength);
  const std::size_t room = kMaxThreadNameLength - suffix.size();
  std::string name(base.substr(0, std::min(room, base.size())));
  name += suffix;
  return name;
}

void set_current_thread_name(std::string_view name) {
  const std::string fitted = thread_name(name);
  // Naming is a debugging aid; a failure changes nothing else.
  pthread_setname_np(pthread_self(), fitted.c_str());
}

}  // namespace quorvel::runtime
