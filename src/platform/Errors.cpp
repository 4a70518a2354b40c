/*
 * Builds each error class's finished Japanese message from the caller's values through Format's %s
 * placeholders, so call sites pass only the variable parts.
 */
#include "platform/Errors.h"

#include "platform/Text.h"

namespace platform {

ConvertError::ConvertError(const std::string& text)
    : Error(Format("'%s' は整数ではありません", {text}))
{
}

// The number goes in through std::to_string and plain concatenation; an index of -1 ends the
// message with (-1).
ListIndexError::ListIndexError(long long index)
    : Error("リストのインデックスが範囲を超えています (" + std::to_string(index) + ")")
{
}

WriteError::WriteError(const std::string& path) : Error(Format("%s に書き込めません", {path})) {}

PictureError PictureError::UnknownExtension(const std::string& extension)
{
    return PictureError(Format("拡張子 .%s の画像形式は処理できません", {extension}));
}

FileOpenError::FileOpenError(const std::string& fileName) : Error(Format("ファイル %s は開けません", {fileName})) {}

FileCreateError::FileCreateError(const std::string& path)
    : Error(Format("ファイル %s を作成できません", {path}))
{
}

StreamWriteError::StreamWriteError() : Error("ストリームへの書き込みエラー") {}

IntervalError::IntervalError(const std::string& text, const std::string& range)
    : Error(Format("'%s' は間隔に使えません (%s の範囲で指定してください)", {text, range}))
{
}

AssignError::AssignError(const std::string& source, const std::string& target)
    : Error(Format("%s を %s に代入することはできません", {source, target}))
{
}

} // namespace platform
