#include "capture/webp_encoder.hpp"

#include <webp/encode.h>

#include <algorithm>

#include "capture/triangle_resize.hpp"

namespace quorvel::capture {
namespace {

const char* error_name(WebPEncodingError e) {
  switch (e) {
    case VP8_ENC_OK: return "VP8_ENC_OK";
    case VP8_ENC_ERROR_OUT_OF_MEMORY: return "VP8_ENC_ERROR_OUT_OF_MEMORY";
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY: return "VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY";
    case VP8_ENC_ERROR_NULL_PARAMETER: return "VP8_ENC_ERROR_NULL_PARAMETER";
    case VP8_ENC_ERROR_INVALID_CONFIGURATION: return "VP8_ENC_ERROR_INVALID_CONFIGURATION";
    case VP8_ENC_ERROR_BAD_DIMENSION: return "VP8_ENC_ERROR_BAD_DIMENSION";
    case VP8_ENC_ERROR_PARTITION0_OVERFLOW: return "VP8_ENC_ERROR_PARTITION0_OVERFLOW";
    case VP8_ENC_ERROR_PARTITION_OVERFLOW: return "VP8_ENC_ERROR_PARTITION_OVERFLOW";
    case VP8_ENC_ERROR_BAD_WRITE: return "VP8_ENC_ERROR_BAD_WRITE";
    case VP8_ENC_ERROR_FILE_TOO_BIG: return "VP8_ENC_ERROR_FILE_TOO_BIG";
    case VP8_ENC_ERROR_USER_ABORT: return "VP8_ENC_ERROR_USER_ABORT";
    case VP8_ENC_ERROR_LAST: break;
  }
  return "VP8_ENC_ERROR_LAST";
}

Err<std::string> failure(WebPEncodingError e) { return Err{std::string("webp encoding failed: ") + error_name(e)}; }

// Owns the picture and the memory writer of one encode.
struct Encoding {
  WebPPicture picture{};
  WebPMemoryWriter writer{};
  Encoding() { WebPMemoryWriterInit(&writer); }
  ~Encoding() {
    WebPPictureFree(&picture);
    WebPMemoryWriterClear(&writer);
  }
  Encoding(const Encoding&) = delete;
  Encoding& operator=(const Encoding&) = delete;
};

Result<std::vector<std::uint8_t>, std::string> encode_as_is(const Image& rgba, int quality) {
  WebPConfig config;
  if (!WebPConfigInit(&config)) return failure(VP8_ENC_ERROR_INVALID_CONFIGURATION);
  config.lossless = 0;
  config.quality = static_cast<float>(std::clamp(quality, 0, 100));
  config.alpha_compression = 1;
  if (!WebPValidateConfig(&config)) return failure(VP8_ENC_ERROR_INVALID_CONFIGURATION);

  Encoding enc;
  if (!WebPPictureInit(&enc.picture)) return failure(VP8_ENC_ERROR_INVALID_CONFIGURATION);
  enc.picture.use_argb = 1;
  enc.picture.width = static_cast<int>(rgba.width);
  enc.picture.height = static_cast<int>(rgba.height);
  if (rgba.channels != 4 || rgba.empty()) return failure(VP8_ENC_ERROR_BAD_DIMENSION);
  if (!WebPPictureImportRGBA(&enc.picture, rgba.pixels.data(), static_cast<int>(rgba.width * 4))) {
    return failure(enc.picture.error_code != VP8_ENC_OK ? enc.picture.error_code : VP8_ENC_ERROR_OUT_OF_MEMORY);
  }
  enc.picture.writer = WebPMemoryWrite;
  enc.picture.custom_ptr = &enc.writer;
  if (!WebPEncode(&config, &enc.picture)) return failure(enc.picture.error_code);
  return std::vector<std::uint8_t>(enc.writer.mem, enc.writer.mem + enc.writer.size);
}

}  // namespace

ImageSize size_within_width(ImageSize image, std::uint32_t width_limit) {
  if (image.width <= width_limit || image.width == 0) return image;
  // Rounded half away from zero in integers: (2hL + w) / 2w.
  const std::uint64_t h = (2ull * image.height * width_limit + image.width) / (2ull * image.width);
  return {width_limit, static_cast<std::uint32_t>(std::max<std::uint64_t>(h, 1))};
}

Result<EncodedWebp, std::string> encode_webp(const Image& rgba, std::uint32_t width_limit, int quality) {
  const ImageSize size = size_within_width({rgba.width, rgba.height}, width_limit);
  Result<std::vector<std::uint8_t>, std::string> bytes =
      size.width == rgba.width ? encode_as_is(rgba, quality)
                               : encode_as_is(resize_triangle(rgba, size.width, size.height), quality);
  if (!bytes) return Err{std::move(bytes).error()};
  return EncodedWebp{std::move(bytes).value(), size};
}

}  // namespace quorvel::capture
