#pragma once
// The image file a screenshot portal answers with. The answer is only a URI
// from whoever owns the portal's bus name, so it is read, and deleted, only
// when it names a regular file of its own.
#include <string>

#include "capture/rgba_image.hpp"
#include "util/result.hpp"

namespace quorvel::capture {

// Reads the image `uri` names and, once it decoded, deletes the file. A file
// that is no image is left where it is. A URI that is not
// file://, or names a symbolic link, a folder or anything but a regular
// file, is refused with a text for the user's failure message and nothing
// is touched.
Result<RgbaImage, std::string> take_portal_image(const std::string& uri);

}  // namespace quorvel::capture
