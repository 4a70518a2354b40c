// Windows metafiles (WMF and EMF), held as one enhanced-metafile model and
// played onto a QPainter by our own player.
#pragma once

#include <QSize>

#include <memory>
#include <string>

class QPainter;

namespace platform {

class Metafile {
public:
    // Parses the file's bytes; the kind is taken from the contents (EMF
    // header, placeable WMF or plain WMF). Throws PictureError with
    // "メタファイルが不正です" when the data is no valid metafile.
    static Metafile FromBytes(std::string bytes);

    // Natural size in pixels at 96 dots per inch.
    QSize Size() const;
    // Draws at 0,0 unscaled; draws only what the file contains.
    void Draw(QPainter& painter) const;

    bool IsEnhanced() const;
    // The original file bytes (for the clipboard).
    const std::string& Bytes() const;

    struct Model;

private:
    std::shared_ptr<const Model> model_;
};

} // namespace platform
