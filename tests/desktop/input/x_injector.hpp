#pragma once
// Fake input through XTest, on a connection of its own, as a user would type,
// click, scroll and move on the display.
#include <memory>
#include <string>

// Xlib's own typedef, without its macros in every file that includes this.
typedef struct _XDisplay Display;

namespace quorvel::test {

class XInjector {
 public:
  // Null when the display cannot be opened or has no XTest.
  static std::unique_ptr<XInjector> open(const std::string& display);
  ~XInjector();
  XInjector(const XInjector&) = delete;
  XInjector& operator=(const XInjector&) = delete;

  void key(bool press);  // the "a" key
  void button(unsigned button, bool press);
  void move_to(int x, int y);

 private:
  explicit XInjector(Display* display) : display_(display) {}
  Display* display_;
};

}  // namespace quorvel::test
