// Error classes of the program. Each carries its finished, user-visible
// message; the top-level error report shows it as it stands (adding the full
// stop where the report's rule asks for one).
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// "'%s' は整数ではありません"
class ConvertError : public Error {
public:
    explicit ConvertError(const std::string& text);
};

// "リストのインデックスが範囲を超えています (%d)"
class ListIndexError : public Error {
public:
    explicit ListIndexError(long long index);
};

// "%s に書き込めません" (settings file)
class WriteError : public Error {
public:
    explicit WriteError(const std::string& path);
};

// Picture load failures: unknown extension, unreadable file, bad data.
class PictureError : public Error {
public:
    using Error::Error;
    static PictureError UnknownExtension(const std::string& extension);
};

// "ファイル %s は開けません"
class FileOpenError : public Error {
public:
    explicit FileOpenError(const std::string& fileName);
};

// List-file and other file-creation failures.
class FileCreateError : public Error {
public:
    explicit FileCreateError(const std::string& path);
};
class StreamWriteError : public Error {
public:
    StreamWriteError();
};

// An interval that the unsigned millisecond timer cannot hold.
class IntervalError : public Error {
public:
    IntervalError(const std::string& text, const std::string& range);
};

class ClipboardError : public Error {
public:
    using Error::Error;
};

// "%s を %s に代入することはできません"
class AssignError : public Error {
public:
    AssignError(const std::string& source, const std::string& target);
};

} // namespace platform
