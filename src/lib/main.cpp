// The quorvel executable: logging first, then the window shell.
#include "lib/app.hpp"
#include "util/log.hpp"

extern "C" {
#include "page_resources.h"
}

int main(int argc, char** argv) {
  quorvel::log::init();
  return quorvel::lib::run_app(argc, argv, quorvel_page_get_resource());
}
