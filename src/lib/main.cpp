// The quorvel executable: logging first, then the window shell.
#include <malloc.h>

#include "lib/app.hpp"
#include "util/log.hpp"

extern "C" {
#include "page_resources.h"
}

int main(int argc, char** argv) {
  // glibc gives each thread that allocates an arena of its own, and the
  // agent's loops each run on a thread that wakes once a second or less: two
  // arenas serve them all, where one each left some 25 MB more dirty memory
  // behind while tracking.
  mallopt(M_ARENA_MAX, 2);
  quorvel::log::init();
  return quorvel::lib::run_app(argc, argv, quorvel_page_get_resource());
}
