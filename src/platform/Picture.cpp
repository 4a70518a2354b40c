/*
 * Loads a picture file into one of two held forms: a decoded QImage for bitmaps, icons and JPEGs,
 * or a Metafile model. The decoder is chosen from the file name's extension, and the picture is
 * then drawn or rendered from whichever form is held. LoadFromFile reads and decodes into a local
 * first, and only then retires the old image through KeepAsSpare and stores the new one, so a
 * thrown error leaves the previous picture in place. kind_ is set last and decides which member
 * Width, Height, Draw and Rendered consult.
 */
#include "platform/Picture.h"

#include "platform/Errors.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"

#include <QPainter>

namespace platform {

namespace {
// No picture file we accept comes near this; it bounds what a hostile file costs.
constexpr size_t kMaxPictureFileBytes = size_t(1) << 30;

PictureKind KindForExtension(const std::string& extension)
{
    // Because the extension is compared after UpperAscii, "jpg", "Jpg" and "JPG" all select Jpeg.
    const std::string upper = UpperAscii(extension);
    if (upper == "BMP") return PictureKind::Bitmap;
    if (upper == "ICO") return PictureKind::Icon;
    if (upper == "WMF" || upper == "EMF") return PictureKind::Metafile;
    if (upper == "JPG" || upper == "JPEG") return PictureKind::Jpeg;
    return PictureKind::None;
}
} // namespace

std::string Picture::ExtensionOf(const std::string& fileName)
{
    const size_t slash = fileName.rfind('/');
    const size_t dot = fileName.rfind('.');
    // A dot counts only when it comes after the last slash: "dir.v2/file" gives "", "a/b.tar.gz"
    // gives "gz", and "name." gives "".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return fileName.substr(dot + 1);
}

void Picture::LoadFromFile(const std::string& fileName)
{
    const std::string extension = ExtensionOf(fileName);
    const PictureKind kind = KindForExtension(extension);
    // The extension is checked before any bytes are read, so an unknown kind never touches the
    // file.
    if (kind == PictureKind::None) throw PictureError::UnknownExtension(extension);

    std::string bytes;
    if (!ReadWholeFile(fileName, bytes, kMaxPictureFileBytes)) throw FileOpenError(fileName);

    switch (kind) {
    case PictureKind::Metafile: {
        Metafile metafile = Metafile::FromBytes(std::move(bytes));
        // This runs only after FromBytes returned, so a parse that throws leaves image_, metafile_
        // and kind_ as they were.
        KeepAsSpare();
        metafile_ = std::move(metafile);
        break;
    }
    case PictureKind::Jpeg:
    case PictureKind::Bitmap:
    case PictureKind::Icon: {
        // spare_ is offered to the JPEG and BMP decoders but not to the icon decoder.
        QImage decoded = kind == PictureKind::Jpeg     ? DecodeJpeg(bytes, OnProgress, &spare_)
                         : kind == PictureKind::Bitmap ? DecodeBmp(bytes, &spare_)
                                                       : DecodeIco(bytes);
        KeepAsSpare();
        image_ = std::move(decoded);
        // Clearing metafile_ makes Meta() return null for image kinds.
        metafile_.reset();
        break;
    }
    case PictureKind::None: break;
    }
    kind_ = kind;
}

void Picture::KeepAsSpare()
{
    // The outgoing 32-bit buffer is kept to be filled again by the next
    // picture of the same size; anything else is let go.
    if (image_.format() == QImage::Format_RGB32 && image_.isDetached()) spare_.swap(image_);
    // The old spare_ swapped into image_ is dropped here. A buffer still shared with a QImage a
    // caller kept, for example from Rendered(), is not detached and so is never recycled.
    image_ = QImage();
}

int Picture::Width() const
{
    // metafile_ is dereferenced only when kind_ is Metafile, and LoadFromFile sets that kind only
    // after storing metafile_.
    if (kind_ == PictureKind::Metafile) return metafile_->Size().width();
    return kind_ == PictureKind::None ? 0 : image_.width();
}

int Picture::Height() const
{
    if (kind_ == PictureKind::Metafile) return metafile_->Size().height();
    return kind_ == PictureKind::None ? 0 : image_.height();
}

void Picture::Draw(QPainter& painter, const QRect& area) const
{
    switch (kind_) {
    case PictureKind::None: return;
    case PictureKind::Metafile:
        painter.save();
        // IntersectClip keeps any clip the caller already set. The save and restore undo this clip
        // and any painter state the player leaves changed.
        painter.setClipRect(area, Qt::IntersectClip);
        metafile_->Draw(painter);
        painter.restore();
        return;
    default: {
        // Source and target share coordinates, so each pixel lands at its own position. Area
        // (50,50,100,100) over a 120×80 image draws the 70×30 part at 50,50.
        const QRect part = area & image_.rect();
        if (!part.isEmpty()) painter.drawImage(part.topLeft(), image_, part);
    }
    }
}

QImage Picture::Rendered() const
{
    if (kind_ == PictureKind::None) return {};
    if (kind_ != PictureKind::Metafile) return image_;
    // A metafile is painted at its natural size over white. The other kinds return an implicitly
    // shared copy of image_.
    QImage image(Width(), Height(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    metafile_->Draw(painter);
    return image;
}

} // namespace platform
