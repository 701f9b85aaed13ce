// SPDX-License-Identifier: MIT
#include "directory/file_access.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "base/error.hpp"
#include "base/text.hpp"
#include "directory/write_calls.hpp"

namespace directory {
namespace {

using base::ProgramError;
namespace code = base::code;

constexpr const char* kNotRegular = "not a regular file";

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

void Fail(int error) {
    throw ProgramError{CodeForErrno(error), error};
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

// The old platform's rules on which bytes a name may hold and how long it
// may be would refuse files that exist here: Linux alone says which names
// it refuses (ENAMETOOLONG, error 64), and only an empty name is refused
// before it is tried.
int NameError(std::string_view name) {
    return name.empty() ? code::kBadFileNumber : 0;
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

namespace {

// Where a name is missing: the file (53), or the folder it should be in (76).
[[noreturn]] void FailToResolve(const std::string& path, int error) {
    if (error == ENOENT) FailToOpen(path, error);
    Fail(error);
}

// The folder, held for the run: opened for reading where it can be, so
// that it can be synced; otherwise only to find names in.
base::UniqueFd HoldFolder(const std::string& folder) {
    base::UniqueFd descriptor;
    for (const int flags : {O_RDONLY, O_PATH}) {
        const int error = Step(WriteStep::kOpenFolder, -1, [&] {
            descriptor.Reset(::open(folder.c_str(), flags | O_DIRECTORY | O_CLOEXEC));
            return descriptor.IsOpen() ? 0 : errno;
        });
        if (error == 0) return descriptor;
        if (error != EACCES) Fail(error);
    }
    Fail(EACCES);
}

}  // namespace

void Open(Directory& directory) {
    // The one lookup of the path: a symlink leads to its target, whose
    // folder and name are what the program holds from here on.
    char* real = ::realpath(directory.path.c_str(), nullptr);
    if (real == nullptr) FailToResolve(directory.path, errno);
    const std::string target = real;
    std::free(real);
    const auto slash = target.rfind('/');
    if (slash == std::string::npos || slash + 1 == target.size()) {
        throw ProgramError{code::kPathFileAccessError, 0, kNotRegular};
    }
    directory.folder = HoldFolder(target.substr(0, slash == 0 ? 1 : slash));
    directory.nameInFolder = target.substr(slash + 1);
    // Measured without opening it: a FIFO or a device never holds the
    // program up, and nothing happens to it before it is known to be a
    // regular file.
    struct stat info;
    if (::fstatat(directory.folder.Get(), directory.nameInFolder.c_str(), &info,
                  AT_SYMLINK_NOFOLLOW) != 0) {
        FailToOpen(directory.path, errno);
    }
    if (!S_ISREG(info.st_mode)) throw ProgramError{code::kPathFileAccessError, 0, kNotRegular};
    directory.fileLength = static_cast<long>(info.st_size);
}

void Load(Directory& directory) {
    const long length = directory.fileLength;
    if (length < 1) throw ProgramError{code::kIllegalFunctionCall};
    // By its name in the held folder, never following a link: the name can
    // only be one its folder holds.
    const auto open = [&](int mode) {
        return ::openat(directory.folder.Get(), directory.nameInFolder.c_str(),
                        mode | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    };
    base::UniqueFd descriptor(open(O_RDWR));
    directory.writeRefused = 0;
    if (!descriptor.IsOpen() &&
        (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY)) {
        directory.writeRefused = errno;
        descriptor.Reset(open(O_RDONLY));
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
    directory.folder.Reset();
}

}  // namespace directory
