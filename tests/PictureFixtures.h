// Pictures made at test time: bitmaps, icons and JPEGs of every kind the
// decoders must read, from a known pattern so pixels can be checked.
#pragma once

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

// Left half red, right half blue; a green bar across the top quarter.
inline QImage PatternImage(int width, int height)
{
    // Green is painted last, so it covers the top quarter of both halves; for 40x30 the red half
    // is x 0–19, the blue half x 20–39, and the green bar rows 0–6, since 30 / 4 = 7.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QPainter p(&image);
    p.fillRect(0, 0, width / 2, height, Qt::red);
    p.fillRect(0, 0, width, height / 4, Qt::green);
    return image;
}

// Writes through Qt's image writer into memory; if Qt cannot write the format, save leaves the
// buffer untouched and an empty string comes back.
inline std::string Encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes.toStdString();
}

// Chooses the colour model, scan layout and entropy coding for MakeJpeg; Cmyk and AdobeCmyk differ
// only in the Adobe marker and in whether the inks are stored inverted.
struct JpegOptions {
    enum Colour { Rgb, Gray, Cmyk, AdobeCmyk } colour = Rgb;
    bool progressive = false;
    bool arithmetic = false;
    int exifOrientation = 0; // 0: no EXIF block
};

// Encodes the image with libjpeg itself, so every kind can be made.
inline std::string MakeJpeg(const QImage& source, const JpegOptions& options = {})
{
    // RGB888 gives three tightly packed bytes per pixel in each scan line, the layout the pixel
    // loop reads as src[x * 3].
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    // With the standard error manager and no jump buffer, a libjpeg error exits the process
    // instead of returning here.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = static_cast<JDIMENSION>(image.width());
    cinfo.image_height = static_cast<JDIMENSION>(image.height());
    const bool cmyk = options.colour == JpegOptions::Cmyk || options.colour == JpegOptions::AdobeCmyk;
    cinfo.input_components = options.colour == JpegOptions::Gray ? 1 : cmyk ? 4 : 3;
    cinfo.in_color_space = options.colour == JpegOptions::Gray ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so the two fields above must be set before it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    // Setting the CMYK colour space also switches the Adobe marker on, which is why
    // write_Adobe_marker is assigned after this call.
    if (cmyk) jpeg_set_colorspace(&cinfo, JCS_CMYK);
    cinfo.write_Adobe_marker = options.colour == JpegOptions::AdobeCmyk;
    if (options.colour == JpegOptions::Cmyk) cinfo.write_Adobe_marker = FALSE;
    // The progression script depends on the component count, so it is chosen only once the colour
    // space is final.
    if (options.progressive) jpeg_simple_progression(&cinfo);
    cinfo.arith_code = options.arithmetic ? TRUE : FALSE;
    jpeg_start_compress(&cinfo, TRUE);
    if (options.exifOrientation) {
        // A minimal little-endian EXIF block: IFD0 with the orientation tag.
        const unsigned char o = static_cast<unsigned char>(options.exifOrientation);
        const unsigned char exif[] = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
                                      0x12, 0x01, 3, 0, 1, 0, 0, 0, o, 0, 0, 0, 0, 0, 0, 0};
        // libjpeg takes extra markers only between jpeg_start_compress and the first scan line, so
        // the APP1 block follows the header markers written there.
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif, sizeof exif);
    }
    // Sized for four bytes per pixel, the CMYK case; gray uses the first width bytes and RGB the
    // first 3 * width.
    std::vector<unsigned char> row(static_cast<size_t>(image.width()) * 4);
    while (cinfo.next_scanline < cinfo.image_height) {
        const unsigned char* src = image.constScanLine(static_cast<int>(cinfo.next_scanline));
        for (int x = 0; x < image.width(); ++x) {
            const int r = src[x * 3], g = src[x * 3 + 1], b = src[x * 3 + 2];
            if (options.colour == JpegOptions::Gray) {
                // Integer luma weights summing to 1000, so white stays 255 and pure red gives 255
                // * 299 / 1000 = 76.
                row[x] = static_cast<unsigned char>((r * 299 + g * 587 + b * 114) / 1000);
            } else if (cmyk) {
                // Black is 255 minus the brightest channel, and the k == 255 guard avoids dividing
                // by zero on pure black. Red (255, 0, 0) gives k 0 and c, m, y of 0, 255, 255.
                const int k = 255 - std::max({r, g, b});
                const int c = k == 255 ? 0 : (255 - r - k) * 255 / (255 - k);
                const int m = k == 255 ? 0 : (255 - g - k) * 255 / (255 - k);
                const int y = k == 255 ? 0 : (255 - b - k) * 255 / (255 - k);
                const bool inverted = options.colour == JpegOptions::AdobeCmyk;
                const int v[4] = {c, m, y, k};
                // AdobeCmyk stores every ink inverted, so red's (0, 255, 255, 0) is written as
                // (255, 0, 0, 255).
                for (int i = 0; i < 4; ++i) row[x * 4 + i] = static_cast<unsigned char>(inverted ? 255 - v[i] : v[i]);
            } else {
                row[x * 3] = static_cast<unsigned char>(r);
                row[x * 3 + 1] = static_cast<unsigned char>(g);
                row[x * 3 + 2] = static_cast<unsigned char>(b);
            }
        }
        JSAMPROW rows[1] = {row.data()};
        // One row per call; jpeg_write_scanlines advances next_scanline, which ends the loop after
        // the last row.
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    // The memory destination fills out and outSize during jpeg_finish_compress, so the copy is
    // taken after it and before the buffer is freed.
    std::string bytes(reinterpret_cast<char*>(out), outSize);
    jpeg_destroy_compress(&cinfo);
    free(out);
    return bytes;
}

// An ICO file with the given entries; PNG entries hold PNG data.
struct IcoEntry {
    QImage image;
    bool png;
};
// PNG entries embed a whole PNG file; other entries reuse the payload of a one-image ICO from Qt.
// The directory offsets assume the blobs follow in entry order, so with two entries the first
// image starts at 6 + 16 * 2 = 38.
inline std::string MakeIco(const std::vector<IcoEntry>& entries)
{
    std::vector<std::string> blobs;
    for (const IcoEntry& e : entries) {
        if (e.png) {
            blobs.push_back(Encoded(e.image, "png"));
        } else {
            // A single-image ICO from Qt's writer; its data starts after the
            // 6-byte header and one 16-byte directory entry.
            const std::string ico = Encoded(e.image, "ico");
            blobs.push_back(ico.substr(22));
        }
    }
    std::string out;
    // Little-endian: low byte first; u32 likewise writes its low 16 bits before its high ones.
    auto u16 = [&out](unsigned v) { out.push_back(char(v & 0xFF)); out.push_back(char(v >> 8)); };
    auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
    // ICO header: reserved 0, type 1 for icons, then the entry count.
    u16(0);
    u16(1);
    u16(static_cast<unsigned>(entries.size()));
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const QImage& img = entries[i].image;
        // One byte per side, where 0 stands for 256, so every size of 256 or more records 0.
        out.push_back(char(img.width() >= 256 ? 0 : img.width()));
        out.push_back(char(img.height() >= 256 ? 0 : img.height()));
        out.push_back(0);
        out.push_back(0);
        // Every entry claims one plane and 32 bits per pixel, whatever its data holds.
        u16(1);
        u16(32);
        u32(static_cast<std::uint32_t>(blobs[i].size()));
        u32(offset);
        offset += static_cast<std::uint32_t>(blobs[i].size());
    }
    for (const auto& b : blobs) out += b;
    return out;
}
