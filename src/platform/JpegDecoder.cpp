/*
 * Decodes JPEG bytes with libjpeg into a 32-bit QImage. RunDecoder drives the library behind a
 * setjmp handler that fatal errors longjmp back to. It also records the EXIF orientation and
 * whether the data is CMYK, and writes rows straight into the image. DecodeJpeg then converts CMYK
 * to RGB and turns or mirrors the result. Failures become a PictureError carrying libjpeg's
 * message code.
 */
#include "platform/Decoders.h"

#include "platform/Errors.h"

#include <QTransform>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

namespace platform {

std::string JpegErrorText(int code) { return "JPEG エラー #" + std::to_string(code); }

namespace {

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] void OnErrorExit(j_common_ptr cinfo)
{
    // The cast holds because pub is the first member of ErrorManager, and cinfo->err was pointed
    // at it.
    auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
    // libjpeg requires error_exit not to return, so control jumps back to the setjmp in
    // RunDecoder.
    std::longjmp(manager->jump, 1);
}

// Warnings and trace messages are not errors: the picture shows as decoded.
void OnEmitMessage(j_common_ptr, int) {}
void OnOutputMessage(j_common_ptr) {}

int ExifOrientation(jpeg_decompress_struct& cinfo)
{
    for (jpeg_saved_marker_ptr marker = cinfo.marker_list; marker; marker = marker->next) {
        // Only APP1 markers saved by jpeg_save_markers are looked at. At least 14 bytes are
        // needed: the six-byte Exif tag plus the eight-byte TIFF header.
        if (marker->marker != JPEG_APP0 + 1 || marker->data_length < 14) continue;
        const unsigned char* d = marker->data;
        const size_t n = marker->data_length;
        if (std::memcmp(d, "Exif\0\0", 6) != 0) continue;
        const unsigned char* tiff = d + 6;
        const size_t size = n - 6;
        const bool little = tiff[0] == 'I' && tiff[1] == 'I';
        if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) continue;
        auto u16 = [&](size_t at) -> unsigned {
            return little ? unsigned(tiff[at]) | unsigned(tiff[at + 1]) << 8 : unsigned(tiff[at]) << 8 | unsigned(tiff[at + 1]);
        };
        auto u32 = [&](size_t at) -> std::uint32_t { return little ? u16(at) | std::uint32_t(u16(at + 2)) << 16 : std::uint32_t(u16(at)) << 16 | u16(at + 2); };
        if (size < 8) continue;
        const std::uint32_t ifd = u32(4);
        // ifd is an offset inside the TIFF block, and the two-byte entry count must lie within it.
        if (ifd > size - 2) continue;
        const unsigned count = u16(ifd);
        // Only the first directory is scanned. Each entry is 12 bytes, and a short value sits at
        // the start of its value field, 8 bytes in. For example, with ifd 8 and i 1, the entry is
        // at 22 and its value at 30.
        for (unsigned i = 0; i < count; ++i) {
            const size_t entry = ifd + 2 + size_t(i) * 12;
            if (entry + 12 > size) break;
            if (u16(entry) == 0x0112) {
                const unsigned value = u16(entry + 8);
                return (value >= 1 && value <= 8) ? int(value) : 1;
            }
        }
    }
    return 1;
}

QImage Oriented(QImage image, int orientation)
{
    // Follows the EXIF orientation values: 2 to 4 are mirrors, 6 and 8 are quarter turns, and 5
    // and 7 are a quarter turn plus a horizontal mirror.
    switch (orientation) {
    case 2: return image.mirrored(true, false);
    case 3: return image.mirrored(true, true);
    case 4: return image.mirrored(false, true);
    case 5: return image.transformed(QTransform().rotate(90)).mirrored(true, false);
    case 6: return image.transformed(QTransform().rotate(90));
    case 7: return image.transformed(QTransform().rotate(270)).mirrored(true, false);
    case 8: return image.transformed(QTransform().rotate(270));
    default: return image;
    }
}

// Adobe writes CMYK inverted (0 = full ink); others write it plain.
void CmykToRgbInPlace(QImage& image, bool inverted)
{
    for (int y = 0; y < image.height(); ++y) {
        unsigned char* p = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x, p += 4) {
            unsigned c = p[0], m = p[1], yy = p[2], k = p[3];
            if (!inverted) {
                c = 255 - c;
                m = 255 - m;
                yy = 255 - yy;
                k = 255 - k;
            }
            // Each channel is its ink amount times the black amount. For plain data, no ink gives
            // c = 0 and k = 0, both flipped to 255, so r = 255 * 255 / 255 = 255. Bytes go out as
            // B, G, R, A, the memory order of a 32-bit QImage pixel on little-endian hosts.
            const unsigned r = c * k / 255, g = m * k / 255, b = yy * k / 255;
            p[0] = static_cast<unsigned char>(b);
            p[1] = static_cast<unsigned char>(g);
            p[2] = static_cast<unsigned char>(r);
            p[3] = 255;
        }
    }
}

struct DecodeState {
    jpeg_decompress_struct cinfo;
    ErrorManager errors;
    int failedCode = 0;
    bool cmyk = false;
    bool adobe = false;
    int orientation = 1;
};

// The libjpeg calls live in this function alone: longjmp leaves it, so no
// object with a destructor may be created between setjmp and the last call.
bool RunDecoder(DecodeState& s, const std::string& bytes, const DecodeProgress& progress, QImage* reuse,
                QImage& image)
{
    jpeg_decompress_struct& cinfo = s.cinfo;
    cinfo.err = jpeg_std_error(&s.errors.pub);
    s.errors.pub.error_exit = OnErrorExit;
    s.errors.pub.emit_message = OnEmitMessage;
    s.errors.pub.output_message = OnOutputMessage;
    // setjmp returns nonzero when OnErrorExit jumps back. The message code is kept and the library
    // state freed before reporting failure.
    if (setjmp(s.errors.jump)) {
        s.failedCode = s.errors.pub.msg_code;
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);

    // The size check runs after the header is read and before start_decompress allocates anything.
    // It raises the library's own error, so it takes the same longjmp path. For example, 20000 x
    // 20000 is 400,000,000 pixels, above 2^28 = 268,435,456.
    if (std::int64_t(cinfo.image_width) * cinfo.image_height > kMaxPicturePixels) ERREXIT(&cinfo, JERR_IMAGE_TOO_BIG);

    s.cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    s.adobe = cinfo.saw_Adobe_marker;
    s.orientation = ExifOrientation(cinfo);
    // CMYK and YCCK are decoded as CMYK and converted afterwards. Every other colour space is
    // written by libjpeg-turbo straight as BGRA.
    cinfo.out_color_space = s.cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&cinfo);

    const int width = static_cast<int>(cinfo.output_width);
    const int height = static_cast<int>(cinfo.output_height);
    // The buffer may come from the caller's reuse image. On failure DecodeJpeg hands it back
    // there.
    image = TakeOrAllocate(reuse, width, height);
    if (image.isNull()) ERREXIT(&cinfo, JERR_OUT_OF_MEMORY);

    JSAMPROW rows[16];
    const int bytesPerLine = static_cast<int>(image.bytesPerLine());
    unsigned char* bits = image.bits();
    while (cinfo.output_scanline < cinfo.output_height) {
        const int first = static_cast<int>(cinfo.output_scanline);
        // Up to 16 row pointers per call, each aimed straight into the image's scan lines, so no
        // row is copied. The last batch is shorter: a height of 37 ends with 5 rows.
        const int want = std::min<int>(16, height - first);
        for (int i = 0; i < want; ++i) rows[i] = bits + static_cast<std::ptrdiff_t>(first + i) * bytesPerLine;
        jpeg_read_scanlines(&cinfo, rows, static_cast<JDIMENSION>(want));
        // Rows are reported only when they are already final as shown. CMYK rows still need
        // converting and an oriented image will still be turned, so neither is handed out early.
        if (progress && !s.cmyk && s.orientation == 1) progress(image, static_cast<int>(cinfo.output_scanline));
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

} // namespace

QImage DecodeJpeg(const std::string& bytes, const DecodeProgress& progress, QImage* reuse)
{
    DecodeState state;
    // Zeroing cinfo lets the error path call jpeg_destroy_decompress even when the error hits
    // before or during jpeg_create_decompress.
    std::memset(&state.cinfo, 0, sizeof state.cinfo);
    QImage image;
    if (!RunDecoder(state, bytes, progress, reuse, image)) {
        // A buffer taken from `reuse` goes back to it.
        if (reuse && reuse->isNull() && !image.isNull()) image.swap(*reuse);
        throw PictureError(JpegErrorText(state.failedCode));
    }
    if (state.cmyk) CmykToRgbInPlace(image, state.adobe);
    if (state.orientation != 1) image = Oriented(std::move(image), state.orientation);
    return image;
}

} // namespace platform
