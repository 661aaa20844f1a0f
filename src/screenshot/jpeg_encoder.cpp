/*
 * Compresses an RGB image in memory with libjpeg and returns the file's bytes as a string.
 * encode_jpeg checks the size and pixel count, holds the output buffer and the ErrorManager, and
 * builds the C++ objects, while encode_raw drives the library. A fatal library error lands in
 * on_jpeg_error, which stores the text in the shared ErrorManager and jumps back into encode_raw,
 * which then returns false.
 */
#include "screenshot/jpeg_encoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace dravik {
namespace {

// libjpeg reports fatal errors by calling error_exit, which must not return: jump back to the
// encoder with the message kept.
struct ErrorManager {
  // Must stay the first member: on_jpeg_error casts the library's pointer to it back to the whole
  // ErrorManager.
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

extern "C" void on_jpeg_error(j_common_ptr info) {
  auto* manager = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, manager->message);
  std::longjmp(manager->jump, 1);
}

// Replaces the default handler, which would print warnings to stderr.
extern "C" void on_jpeg_message(j_common_ptr, int) {}

// Plain C data only between setjmp and longjmp: no destructor may be skipped by the jump.
bool encode_raw(const RgbImage& image, int quality, unsigned char** buffer, unsigned long* size,
                ErrorManager* errors) {
  jpeg_compress_struct info;
  // The handlers go in before jpeg_create_compress, which can already report errors. The overrides
  // follow jpeg_std_error because it fills in the defaults.
  info.err = jpeg_std_error(&errors->base);
  errors->base.error_exit = on_jpeg_error;
  errors->base.emit_message = on_jpeg_message;
  errors->message[0] = '\0';
  // setjmp gives 0 on the direct call and 1 when on_jpeg_error jumps here.
  if (setjmp(errors->jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, buffer, size);
  info.image_width = image.width;
  info.image_height = image.height;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // Reads in_color_space, so that is set first, and resets the parameters, so the settings below
  // must come after it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  for (int c = 0; c < 3; ++c) {
    info.comp_info[c].h_samp_factor = 1;
    info.comp_info[c].v_samp_factor = 1;
  }
  info.optimize_coding = FALSE;
  info.restart_interval = 0;
  info.restart_in_rows = 0;
  info.write_JFIF_header = TRUE;
  info.JFIF_major_version = 1;
  info.JFIF_minor_version = 1;
  info.density_unit = 0;
  info.X_density = 1;
  info.Y_density = 1;
  info.write_Adobe_marker = FALSE;
  info.dct_method = JDCT_ISLOW;
  jpeg_start_compress(&info, TRUE);
  const std::size_t stride = static_cast<std::size_t>(image.width) * 3;
  // The library advances next_scanline with each row written. At width 100 the stride is 300, so
  // row 2 starts at byte 600.
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(image.pixels.data() + info.next_scanline * stride);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

Result<std::string> encode_jpeg(const RgbImage& image, int quality) {
  if (image.width == 0 || image.height == 0 || image.width > JPEG_MAX_DIMENSION ||
      image.height > JPEG_MAX_DIMENSION) {
    return Error("the image size " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                 " cannot be stored as JPEG");
  }
  // encode_raw reads height rows of width * 3 bytes without checking the buffer's length.
  if (image.pixels.size() < static_cast<std::size_t>(image.width) * image.height * 3) {
    return Error("the image holds fewer pixels than its size");
  }
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  ErrorManager errors;
  bool ok = encode_raw(image, quality, &buffer, &size, &errors);
  std::string out;
  if (ok) out.assign(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);  // jpeg_mem_dest allocates with malloc
  if (!ok) return Error(errors.message[0] ? errors.message : "the JPEG encoder failed");
  return out;
}

}  // namespace dravik
