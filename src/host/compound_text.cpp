#include "host/compound_text.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

namespace quorvel::host {

std::optional<std::string> compound_text_to_utf8(const char* display_name, const std::string& bytes) {
  std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(display_name), XCloseDisplay);
  if (!display) return std::nullopt;
  XTextProperty property{};
  property.value = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data()));
  property.encoding = XInternAtom(display.get(), "COMPOUND_TEXT", False);
  property.format = 8;
  property.nitems = bytes.size();
  char** list = nullptr;
  int count = 0;
  // A positive result counts characters Xlib had to replace: still a title.
  const int result = Xutf8TextPropertyToTextList(display.get(), &property, &list, &count);
  if (result < Success || list == nullptr) return std::nullopt;
  std::string text;
  for (int i = 0; i < count; ++i) text += list[i];
  XFreeStringList(list);
  return text;
}

}  // namespace quorvel::host
