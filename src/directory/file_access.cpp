// SPDX-License-Identifier: MIT
#include "directory/file_access.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/error.hpp"
#include "base/text.hpp"
#include "directory/path_walk.hpp"
#include "directory/test_hooks.hpp"

namespace directory {
namespace {

using base::ProgramError;
namespace code = base::code;

constexpr const char* kNotRegular = "not a regular file";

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

void ThrowErrno(int error) {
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

namespace {

// The folder the walk ended in, held for the run: opened for reading where
// it can be, so that it can be synced; otherwise as the walk held it, to
// find names in.
base::UniqueFd HoldFolder(base::UniqueFd walked) {
    base::UniqueFd readable;
    const int error = AtFaultPoint(FaultPoint::kOpenFolder, -1, [&] {
        readable.Reset(::openat(walked.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        return readable.IsOpen() ? 0 : errno;
    });
    if (error == EACCES) return walked;
    if (error != 0) ThrowErrno(error);
    return readable;
}

// Opens the file by its name in the held folder, never following a link
// and never waiting (a FIFO put there meanwhile): it must be the very file
// the walk found.
base::UniqueFd OpenFound(const HeldFile& file, int mode) {
    const int flags = mode | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    // A file without a name in a folder is held itself: opened anew
    // through its own descriptor.
    base::UniqueFd descriptor(
        file.nameInFolder.empty()
            ? ::open(("/proc/self/fd/" + std::to_string(file.folder.Get())).c_str(), flags)
            : ::openat(file.folder.Get(), file.nameInFolder.c_str(), flags | O_NOFOLLOW));
    if (!descriptor.IsOpen()) return descriptor;
    struct stat info;
    if (::fstat(descriptor.Get(), &info) != 0) ThrowErrno(errno);
    if (info.st_dev != file.found.st_dev || info.st_ino != file.found.st_ino) {
        throw ProgramError{code::kDeviceIoError, 0, "replaced while it was opened"};
    }
    return descriptor;
}

}  // namespace

void Open(Directory& directory) {
    WalkEnd end = WalkPath(directory.typedName);
    // Known to be a regular file before it is opened: a FIFO or a device
    // never holds the program up, and nothing happens to it.
    if (!S_ISREG(end.info.st_mode)) throw ProgramError{code::kPathFileAccessError, 0, kNotRegular};
    HeldFile& held = directory.held;
    held.found = end.info;
    held.folder = end.name.empty() ? std::move(end.folder) : HoldFolder(std::move(end.folder));
    held.nameInFolder = std::move(end.name);
    // The first open, for reading only: a file the user may not read
    // fails here, as a file that is not there does.
    const base::UniqueFd reading = OpenFound(held, O_RDONLY);
    if (!reading.IsOpen()) ThrowErrno(errno);
    struct stat info;
    if (::fstat(reading.Get(), &info) != 0) ThrowErrno(errno);
    directory.fileLength = static_cast<long>(info.st_size);
}

void Load(Directory& directory) {
    const long length = directory.fileLength;
    if (length < 1) throw TooShort(length);
    HeldFile& held = directory.held;
    base::UniqueFd descriptor = OpenFound(held, O_RDWR);
    held.writeRefused = 0;
    if (!descriptor.IsOpen() &&
        (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY)) {
        held.writeRefused = errno;
        descriptor = OpenFound(held, O_RDONLY);
    }
    if (!descriptor.IsOpen()) ThrowErrno(errno);
    struct stat info;
    if (::fstat(descriptor.Get(), &info) != 0) ThrowErrno(errno);
    // The file changed under us since it was measured: writing the image
    // back would change its length, so refuse it.
    if (info.st_size != length) {
        throw ProgramError{code::kDeviceIoError, 0, "changed length while it was read"};
    }
    std::string image(static_cast<std::size_t>(length), '\0');
    if (const int error = ReadWhole(descriptor.Get(), image)) ThrowErrno(error);
    held.descriptor = std::move(descriptor);
    Adopt(directory, std::move(image));
}

bool ReopenForWriting(HeldFile& file) {
    base::UniqueFd descriptor = OpenFound(file, O_RDWR);
    if (!descriptor.IsOpen()) return false;
    file.descriptor = std::move(descriptor);
    file.writeRefused = 0;
    return true;
}

void CloseAll(Directory& directory) {
    directory.held.descriptor.Reset();
    directory.held.folder.Reset();
}

}  // namespace directory
