// One decoder per picture kind. Each takes the file's bytes and returns the
// decoded image, or raises PictureError with its kind's message.
#pragma once

#include <QImage>

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// Pictures whose header claims more pixels than this fail at once with the
// decoder's error, before anything is allocated for them (1 GiB at 4 bytes a pixel).
constexpr std::int64_t kMaxPicturePixels = std::int64_t(1) << 28;

// Called while a JPEG decodes: the image being filled and how many rows
// from the top are final.
using DecodeProgress = std::function<void(const QImage& image, int rowsDone)>;

// libjpeg-turbo straight into a 32-bit image. Warnings (a file cut short,
// junk before a marker) are not errors. Applies the EXIF orientation.
// `reuse`, when it has the decoded size and format and is not shared, is
// filled in place instead of allocating a new buffer.
QImage DecodeJpeg(const std::string& bytes, const DecodeProgress& progress = {}, QImage* reuse = nullptr);

// Uncompressed 24- and 32-bit bitmaps are read straight into a 32-bit image
// (into `reuse` when it fits, as for JPEG); the other kinds go through Qt's reader.
QImage DecodeBmp(const std::string& bytes, QImage* reuse = nullptr);

// The largest image of the icon file (PNG-compressed entries included).
QImage DecodeIco(const std::string& bytes);

// A 32-bit image of the size for a decoder to fill: `reuse` itself when it
// has that size and format and nobody else holds it (taking it leaves
// `reuse` null), else a new one (null when it cannot be allocated).
QImage TakeOrAllocate(QImage* reuse, int width, int height);

// The error of the JPEG decoder for a libjpeg message code.
std::string JpegErrorText(int code);

} // namespace platform
