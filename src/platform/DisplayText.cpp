/*
 * Converts between stored byte strings and Qt text. Reading tries strict UTF-8 first, then
 * Shift_JIS when Qt has that codec. Text always goes back as UTF-8.
 */
#include "platform/DisplayText.h"

#include <QStringDecoder>

namespace platform {

QString ToDisplay(const std::string& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (!utf8.hasError()) return text;
    QStringDecoder sjis("Shift_JIS");
    if (sjis.isValid()) {
        QString decoded = sjis.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
        if (!sjis.hasError()) return decoded;
    }
    // Both decodes reported errors, so the UTF-8 result is shown with its replacement characters.
    return text;
}

std::string FromDisplay(const QString& text) { return text.toUtf8().toStdString(); }

QString AsPlainRichText(const QString& text)
{
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace platform
