/*
 * Turns palette indices or 0x00RRGGBB colours into the bytes of a PNG in memory, and writes such
 * bytes to an output file. Both encoders check the size, fill a PngJob on their own stack and hand
 * it to encode_png, whose libpng callbacks append to the caller's vector or leave a message in the
 * job. An empty vector is the sign of failure all the way through: write_png then reports the
 * reason in place of opening the target.
 */
#include "host/png.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

#include "host/picture/colour.h"

namespace host {

namespace {

// libpng reports errors by longjmp; this keeps only plain data alive across the jump, and the
// bytes in a vector made before it.
struct PngJob {
  int width, height;
  bool rgb;               // 8-bit red, green and blue, else indices into the palette
  const uint8_t* pixels;  // rows of width pixels
  png_color palette[256];
  std::vector<uint8_t>* out;
  char message[200];
};

void png_error_handler(png_structp png, png_const_charp msg) {
  auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
  // Copied because the text may not outlive the jump; cut to 199 characters and a null.
  std::snprintf(job->message, sizeof job->message, "%s", msg);
  // libpng requires that an error handler does not return, so control goes back to the setjmp in
  // encode_png.
  png_longjmp(png, 1);
}
void png_warning_handler(png_structp, png_const_charp) {}

void png_write_bytes(png_structp png, png_bytep data, png_size_t size) {
  auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
  job->out->insert(job->out->end(), data, data + size);
}
void png_flush_nothing(png_structp) {}

bool encode_png(PngJob& job) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, png_error_handler, png_warning_handler);
  if (!png) {
    std::snprintf(job.message, sizeof job.message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // setjmp gives 0 at first and 1 after an error in any later libpng call, so this one branch
  // frees both structures for either failure.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &job, png_write_bytes, png_flush_nothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(job.width), static_cast<png_uint_32>(job.height),
               8, job.rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The palette has to be set before png_write_info, which writes it out ahead of the rows.
  if (!job.rgb) png_set_PLTE(png, info, job.palette, 256);
  png_write_info(png, info);
  // Bytes in a row: at a width of 320, 960 in colour and 320 as indices.
  const size_t row = static_cast<size_t>(job.width) * (job.rgb ? 3 : 1);
  for (int y = 0; y < job.height; ++y)
    png_write_row(png, job.pixels + static_cast<size_t>(y) * row);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::vector<uint8_t> indexed_png(int width, int height, std::span<const uint8_t> pixels,
                                 const pc::DacTable& dac, std::string& why) {
  std::vector<uint8_t> bytes;
  // The signs are tested first, since a negative int cast to size_t would become huge; 320 x 200
  // needs exactly 64000 pixels.
  if (width <= 0 || height <= 0 ||
      pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
    why = "no picture to save";
    return bytes;
  }
  PngJob job{};
  job.width = width;
  job.height = height;
  job.pixels = pixels.data();
  job.out = &bytes;
  for (int i = 0; i < 256; ++i) {
    job.palette[i] = {expand_dac(dac[3 * i]), expand_dac(dac[3 * i + 1]),
                      expand_dac(dac[3 * i + 2])};
  }
  if (!encode_png(job)) {
    why = job.message;
    // An error midway leaves the part already appended, which must not pass for a picture.
    bytes.clear();
  }
  return bytes;
}

std::vector<uint8_t> indexed_png(const pc::Frame& frame, std::string& why) {
  return indexed_png(frame.width, frame.height, frame.pixels, frame.dac, why);
}

bool write_png(const OutputTarget& target, std::span<const uint8_t> bytes, const std::string& why,
               std::string& error) {
  if (bytes.empty()) {
    error = cannot_write(target.path(), why);
    return false;
  }
  OutputFile out;
  if (!out.open(target, error)) return false;
  std::fwrite(bytes.data(), 1, bytes.size(), out.stream());
  return out.commit(error);
}

bool write_indexed_png(const OutputTarget& target, int width, int height,
                       std::span<const uint8_t> pixels, const pc::DacTable& dac,
                       std::string& error) {
  std::string why;
  // write_png takes `why` by reference and reads it only after its arguments are evaluated, so it
  // sees what indexed_png put there.
  return write_png(target, indexed_png(width, height, pixels, dac, why), why, error);
}

bool write_indexed_png(const std::string& path, int width, int height,
                       std::span<const uint8_t> pixels, const pc::DacTable& dac,
                       std::string& error) {
  const std::optional<OutputTarget> target = OutputTarget::find(path, error);
  return target && write_indexed_png(*target, width, height, pixels, dac, error);
}

std::vector<uint8_t> rgb_png(int width, int height, std::span<const uint32_t> colours,
                             std::string& why) {
  std::vector<uint8_t> bytes;
  if (width <= 0 || height <= 0 ||
      colours.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
    why = "no picture to save";
    return bytes;
  }
  std::vector<uint8_t> rows(colours.size() * 3);
  for (size_t i = 0; i < colours.size(); ++i) {
    // 0x00123456 becomes the bytes 0x12, 0x34, 0x56, the order PNG wants on any machine.
    rows[3 * i] = static_cast<uint8_t>(colours[i] >> 16);
    rows[3 * i + 1] = static_cast<uint8_t>(colours[i] >> 8);
    rows[3 * i + 2] = static_cast<uint8_t>(colours[i]);
  }
  PngJob job{};
  job.width = width;
  job.height = height;
  job.rgb = true;
  job.pixels = rows.data();
  job.out = &bytes;
  if (!encode_png(job)) {
    why = job.message;
    bytes.clear();
  }
  return bytes;
}

}  // namespace host
