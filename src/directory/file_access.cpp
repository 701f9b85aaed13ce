// SPDX-License-Identifier: MIT
#include "directory/file_access.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/error.hpp"
#include "base/text.hpp"

namespace directory {
namespace {

using base::ProgramError;
namespace code = base::code;

constexpr std::size_t kLongestPath = 129;
constexpr const char* kNotRegular = "not a regular file";

[[noreturn]] void Fail(int error) {
    throw ProgramError{CodeForErrno(error), error};
}

// A name that is not there: the file, or the folder it should be in.
[[noreturn]] void FailToOpen(const std::string& path, int error) {
    if (error == ENOENT) {
        const auto slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
        struct stat info;
        if (::stat(folder.c_str(), &info) != 0) throw ProgramError{code::kPathNotFound, ENOENT};
    }
    Fail(error);
}

bool Exists(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

std::string JoinPath(const std::string& base, const std::string& name) {
    if (base.empty()) return name;
    if (base.back() == '/') return base + name;
    return base + "/" + name;
}

// The entry of folder whose upper-cased name is wanted; the first in byte
// order when several differ only in case.
std::string MatchIgnoringCase(const std::string& folder, const std::string& wanted) {
    DIR* stream = ::opendir(folder.empty() ? "." : folder.c_str());
    if (stream == nullptr) return wanted;
    std::vector<std::string> matches;
    while (const dirent* entry = ::readdir(stream)) {
        if (base::UpperCase(entry->d_name) == wanted) matches.emplace_back(entry->d_name);
    }
    ::closedir(stream);
    if (matches.empty()) return wanted;
    return *std::min_element(matches.begin(), matches.end());
}

}  // namespace

int ReadWhole(int descriptor, std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count =
            ::pread(descriptor, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (count < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (count == 0) return EIO;  // shorter than it said
        done += static_cast<std::size_t>(count);
    }
    return 0;
}

int CodeForErrno(int error) {
    switch (error) {
        case ENOENT:
            return code::kFileNotFound;
        case ENOTDIR:
            return code::kPathNotFound;
        case EACCES:
        case EPERM:
            return code::kPermissionDenied;
        case EROFS:
        case EBADF:
            return code::kPathFileAccessError;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return code::kDiskFull;
        case ENAMETOOLONG:
            return code::kBadFileName;
        case ENOMEM:
            return code::kOutOfMemory;
        default:
            return code::kDeviceIoError;
    }
}

int NameError(std::string_view name) {
    if (name.empty()) return code::kBadFileNumber;
    if (name.size() > kLongestPath) return code::kBadFileName;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte < 0x20 || std::strchr("*?\"+,;<=>[]|", byte) != nullptr) return code::kBadFileName;
        if (byte == ':' && i != 1) return code::kBadFileName;
    }
    return 0;
}

std::string ResolvePath(const std::string& typed, const std::string& upper) {
    if (typed.empty() || upper.empty() || Exists(typed)) return typed;
    std::string resolved = upper.front() == '/' ? "/" : "";
    std::size_t start = 0;
    while (start <= upper.size()) {
        std::size_t end = upper.find('/', start);
        if (end == std::string::npos) end = upper.size();
        const std::string part = upper.substr(start, end - start);
        if (!part.empty()) {
            const std::string exact = JoinPath(resolved, part);
            if (part == "." || part == ".." || Exists(exact)) {
                resolved = exact;
            } else {
                resolved = JoinPath(resolved, MatchIgnoringCase(resolved, part));
            }
        }
        start = end + 1;
    }
    return resolved;
}

base::UniqueFd OpenForInput(const std::string& path) {
    if (const int error = NameError(path)) throw ProgramError{error, 0, "not a usable file name"};
    // A FIFO or a device must never hold the program up.
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) FailToOpen(path, errno);
    if (!S_ISREG(info.st_mode)) throw ProgramError{code::kPathFileAccessError, 0, kNotRegular};
    base::UniqueFd descriptor(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!descriptor.IsOpen()) FailToOpen(path, errno);
    if (::fstat(descriptor.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        throw ProgramError{code::kPathFileAccessError, 0, kNotRegular};
    }
    return descriptor;
}

long LengthOf(int descriptor) {
    struct stat info;
    if (::fstat(descriptor, &info) != 0) Fail(errno);
    return static_cast<long>(info.st_size);
}

long Measure(const std::string& path) {
    const base::UniqueFd descriptor = OpenForInput(path);
    return LengthOf(descriptor.Get());
}

void Load(Directory& directory) {
    const long length = directory.fileLength;
    if (length < 1) throw ProgramError{code::kIllegalFunctionCall};
    const char* path = directory.path.c_str();
    const int flags = O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    base::UniqueFd descriptor(::open(path, O_RDWR | flags));
    directory.readOnly = 0;
    if (!descriptor.IsOpen() &&
        (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY)) {
        directory.readOnly = errno;
        descriptor.Reset(::open(path, O_RDONLY | flags));
    }
    if (!descriptor.IsOpen()) FailToOpen(directory.path, errno);
    struct stat info;
    if (::fstat(descriptor.Get(), &info) != 0) Fail(errno);
    if (!S_ISREG(info.st_mode)) throw ProgramError{code::kPathFileAccessError, 0, kNotRegular};
    // The file changed under us since it was measured: writing the image
    // back would change its length, so refuse it.
    if (info.st_size != length) {
        throw ProgramError{code::kDeviceIoError, 0, "changed length while it was read"};
    }
    std::string image(static_cast<std::size_t>(length), '\0');
    if (const int error = ReadWhole(descriptor.Get(), image)) Fail(error);
    directory.descriptor = std::move(descriptor);
    Adopt(directory, std::move(image));
}

void CloseAll(Directory& directory) {
    directory.descriptor.Reset();
}

}  // namespace directory
