// The picture object: holds at most one graphic, chosen by the file name's
// extension when a file is loaded. A load either replaces the held graphic
// completely or raises an error and leaves it as it was.
#pragma once

#include "platform/Decoders.h"
#include "platform/Metafile.h"

#include <QImage>
#include <QRect>

#include <optional>
#include <string>

class QPainter;

namespace platform {

enum class PictureKind { None, Bitmap, Icon, Metafile, Jpeg };

class Picture {
public:
    // Raises PictureError: unknown extension, file not readable, bad data.
    void LoadFromFile(const std::string& fileName);

    PictureKind Kind() const { return kind_; }
    bool Empty() const { return kind_ == PictureKind::None; }
    int Width() const;
    int Height() const;

    // Draws the part of the picture inside `area` (window coordinates, the
    // picture standing at 0,0, unscaled).
    void Draw(QPainter& painter, const QRect& area) const;

    // The decoded image of a bitmap, icon or JPEG picture.
    const QImage& Image() const { return image_; }
    const Metafile* Meta() const { return metafile_ ? &*metafile_ : nullptr; }

    // The picture drawn into an image of its own size (for the clipboard and
    // scaled previews).
    QImage Rendered() const;

    // Called while a JPEG decodes, for display band by band.
    DecodeProgress OnProgress;

    // The extension of a file name as written, without its dot ("" when none).
    static std::string ExtensionOf(const std::string& fileName);

private:
    void KeepAsSpare();

    PictureKind kind_ = PictureKind::None;
    QImage image_;
    std::optional<Metafile> metafile_;
    // The buffer of the picture shown before, kept to be filled again by the
    // next JPEG or bitmap of the same size instead of allocating (and
    // faulting in) a new one at every step.
    QImage spare_;
};

} // namespace platform
