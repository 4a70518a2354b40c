/*
 * Puts a picture on the system clipboard through Qt's application clipboard. An empty picture or
 * an icon throws before the clipboard is even fetched. A metafile goes as a mime bundle: its raw
 * file bytes under two type names, plus a rendered image. Every other kind is set as its decoded
 * QImage.
 */
#include "platform/Clipboard.h"

#include "platform/Errors.h"
#include "platform/Picture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace platform {

void CopyPictureToClipboard(const Picture& picture)
{
    if (picture.Empty()) throw AssignError("nil", "TClipboard");
    if (picture.Kind() == PictureKind::Icon) throw ClipboardError("クリップボードはアイコンには対応していません");

    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) throw ClipboardError("クリップボードを開くことができません");

    if (picture.Kind() == PictureKind::Metafile) {
        const Metafile& metafile = *picture.Meta();
        auto* data = new QMimeData;
        const QByteArray bytes(metafile.Bytes().data(), static_cast<qsizetype>(metafile.Bytes().size()));
        const char* const kinds[2] = {metafile.IsEnhanced() ? "image/emf" : "image/wmf",
                                      metafile.IsEnhanced() ? "image/x-emf" : "image/x-wmf"};
        for (const char* kind : kinds) data->setData(QString::fromLatin1(kind), bytes);
        data->setImageData(picture.Rendered());
        // setMimeData passes ownership of data to the clipboard, so it is not deleted here.
        clipboard->setMimeData(data);
        return;
    }
    clipboard->setImage(picture.Image());
}

} // namespace platform
