#include "platform/Metafile.h"

#include "platform/Errors.h"

#include <QPainter>

namespace platform {

struct Metafile::Model {
    std::string bytes;
    bool enhanced = false;
    QSize size;
};

Metafile Metafile::FromBytes(std::string)
{
    throw PictureError("メタファイルが不正です");
}

QSize Metafile::Size() const { return model_ ? model_->size : QSize(); }
void Metafile::Draw(QPainter&) const {}
bool Metafile::IsEnhanced() const { return model_ && model_->enhanced; }
const std::string& Metafile::Bytes() const
{
    static const std::string empty;
    return model_ ? model_->bytes : empty;
}

} // namespace platform
