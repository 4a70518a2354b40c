/*
 * POSIX file helpers that pass byte paths straight to the system calls. Reads use open, fstat and
 * read in 64 KiB chunks under a size cap set by the caller. A replace first asks CanReplaceFile,
 * then writes a mkstemp temporary beside the target, fsyncs it and renames it over the target.
 * FolderOf supplies the parent folder to both CanReplaceFile and the recursion of MakeFolders.
 */
#include "platform/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

bool FileExists(const std::string& path)
{
    if (path.empty()) return false;
    // stat follows symbolic links, so a link to a regular file counts as existing and a dangling
    // link does not.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    return !S_ISDIR(st.st_mode);
}

bool ReadWholeFile(const std::string& path, std::string& contents, size_t maxBytes)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return false;
    }
    // Reserved, then appended in chunks: resizing first would zero-fill the
    // whole buffer before the read overwrites it, which costs more (measured
    // by the bitmap benchmark) than the chunk copies.
    contents.clear();
    // The reservation is capped at maxBytes, so a large or wrong st_size cannot force a big
    // allocation. A reported size of 0 reserves nothing, and the loop still reads whatever comes.
    if (st.st_size > 0) contents.reserve(static_cast<size_t>(std::min<off_t>(st.st_size, static_cast<off_t>(maxBytes))));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        // A file longer than maxBytes fails as a whole rather than giving a truncated prefix; a
        // file of exactly maxBytes still succeeds.
        if (contents.size() + static_cast<size_t>(n) > maxBytes) {
            ::close(fd);
            return false;
        }
        contents.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

namespace {
bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        // write may take fewer bytes than asked, so the loop advances by what was taken and
        // retries after EINTR.
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}
} // namespace

bool CanReplaceFile(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode) || ::access(path.c_str(), W_OK) != 0) return false;
    } else if (errno != ENOENT) {
        return false;
    }
    const std::string folder = FolderOf(path);
    return FolderWritable(folder);
}

bool ReplaceFileAtomically(const std::string& path, const std::string& contents)
{
    if (!CanReplaceFile(path)) return false;
    struct stat st {};
    const bool existed = ::stat(path.c_str(), &st) == 0;

    std::string temp = path + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return false;
    temp.assign(name.data());

    // A new file gets 0666 less the process umask, as open would give it. The umask can only be
    // read by setting it, so it is set to 0 and put straight back.
    const mode_t mode = existed ? (st.st_mode & 07777) : (0666 & ~[] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return mask;
    }());
    bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, contents.data(), contents.size()) && ::fsync(fd) == 0;
    // close runs even when an earlier step failed, and its own failure also fails the replace.
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(temp.c_str(), path.c_str()) == 0) return true;
    ::unlink(temp.c_str());
    return false;
}

bool FolderWritable(const std::string& folder)
{
    return ::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) == 0;
}

bool MakeFolders(const std::string& folder)
{
    if (folder.empty()) return false;
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    const std::string parent = FolderOf(folder);
    if (!parent.empty() && parent != folder && !MakeFolders(parent)) return false;
    // EEXIST counts as success, because the folder may appear between the stat and the mkdir.
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

std::string ExecutablePath()
{
    std::vector<char> buffer(PATH_MAX + 1);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return {};
        // readlink does not report truncation, so a result that fills the whole buffer may be cut;
        // the buffer then doubles and the read repeats.
        if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string ChangeExtensionToIni(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // Only a dot after the last slash starts an extension: /a.b/c becomes /a.b/c.ini, and /a/c.exe
    // becomes /a/c.ini.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return path.substr(0, dot) + ".ini";
    return path + ".ini";
}

} // namespace platform
