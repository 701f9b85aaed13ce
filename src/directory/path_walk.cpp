// SPDX-License-Identifier: MIT
#include "directory/path_walk.hpp"

#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <optional>

#include "base/error.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "directory/file_access.hpp"
#include "directory/write_calls.hpp"

namespace directory {
namespace {

using base::ProgramError;

constexpr int kMostLinks = 40;

// Puts the parts of path before those still to walk; a path that ends in a
// slash names a folder, so "." is its last part.
void PushParts(std::deque<std::string>& todo, const std::string& path) {
    std::deque<std::string> parts;
    for (std::size_t start = 0; start < path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    if (!path.empty() && path.back() == '/') parts.emplace_back(".");
    todo.insert(todo.begin(), parts.begin(), parts.end());
}

// What the link held open by descriptor says.
std::string ReadLink(int descriptor) {
    std::string target(256, '\0');
    for (;;) {
        const ssize_t length = ::readlinkat(descriptor, "", target.data(), target.size());
        if (length < 0) Fail(errno);
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            return target;
        }
        if (target.size() >= PATH_MAX) Fail(ENAMETOOLONG);
        target.resize(target.size() * 2);
    }
}

// The links of procfs (/proc/PID/root, /proc/PID/cwd, /proc/PID/fd/N) lead
// to the object itself, which their text only names: a root in another
// mount namespace, a deleted folder or file. The kernel follows those.
bool OnProcfs(int folder) {
    struct statfs info;
    return ::fstatfs(folder, &info) == 0 && info.f_type == PROC_SUPER_MAGIC;
}

// A part of the path as a message shows it.
std::string Shown(const std::string& part) {
    return base::PrintableName(part, base::Utf8Locale());
}

[[noreturn]] void Refuse(const std::string& why) {
    throw ProgramError{base::code::kPermissionDenied, 0,
                       "refused: " + why +
                           " (open it as that part's owner, or copy the file to a folder of "
                           "your own)"};
}

class Walk {
  public:
    WalkEnd Run(const std::string& path);

  private:
    void Start(bool fromRoot);
    void Pass(const struct stat& info, const std::string& where);
    void CheckLink(const struct stat& link, const std::string& where) const;
    void Enter(base::UniqueFd folder, const struct stat& info, const std::string& where);

    const uid_t caller_ = ::geteuid();
    base::UniqueFd at_;  // the folder the walk is in
    struct stat atInfo_ {};
    std::string walked_;  // the path walked to that folder, links read out
    // The user, neither root nor the caller, whose folder or link the walk
    // has passed, and where: every later part must be that user's too.
    std::optional<uid_t> owner_;
    std::string ownerPart_;
};

void Walk::Start(bool fromRoot) {
    at_.Reset(::open(fromRoot ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!at_.IsOpen() || ::fstat(at_.Get(), &atInfo_) != 0) Fail(errno);
    walked_ = fromRoot ? "/" : "";
    Pass(atInfo_, fromRoot ? "/" : ".");
}

// No user but root and the caller may decide where the rest of the walk
// leads, and a user who could steer it may steer it only among their own.
void Walk::Pass(const struct stat& info, const std::string& where) {
    if (owner_) {
        if (info.st_uid != *owner_) {
            Refuse(Shown(where) + " does not belong to the owner of " + Shown(ownerPart_) +
                   ", and past another user's part every part must be theirs");
        }
        return;
    }
    if (info.st_uid != 0 && info.st_uid != caller_) {
        owner_ = info.st_uid;
        ownerPart_ = where;
    }
}

// The kernel's rule for links in a sticky folder everybody may write (/tmp):
// followed only when they belong to the follower or to the folder's owner.
void Walk::CheckLink(const struct stat& link, const std::string& where) const {
    constexpr mode_t kShared = S_ISVTX | S_IWOTH;
    if ((atInfo_.st_mode & kShared) == kShared && link.st_uid != caller_ &&
        link.st_uid != atInfo_.st_uid) {
        Refuse(Shown(where) +
               " is another user's link in a shared folder, which is followed only when it is "
               "yours or the folder owner's");
    }
}

// The walk goes on in folder, reached as where.
void Walk::Enter(base::UniqueFd folder, const struct stat& info, const std::string& where) {
    if (!S_ISDIR(info.st_mode)) Fail(ENOTDIR);
    at_ = std::move(folder);
    atInfo_ = info;
    walked_ = where + "/";
    if (const auto entered = CurrentWriteCalls().enteredFolder) entered(walked_);
}

WalkEnd Walk::Run(const std::string& path) {
    if (path.empty()) Fail(ENOENT);
    if (path.size() >= PATH_MAX) Fail(ENAMETOOLONG);
    std::deque<std::string> todo;
    PushParts(todo, path);
    Start(path.front() == '/');
    int links = 0;
    while (!todo.empty()) {
        const std::string part = std::move(todo.front());
        todo.pop_front();
        const std::string where = walked_ + part;
        base::UniqueFd next(::openat(at_.Get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!next.IsOpen()) {
            // A folder on the way that is not there is 76, the file itself 53.
            if (errno == ENOENT && !todo.empty()) {
                throw ProgramError{base::code::kPathNotFound, ENOENT};
            }
            Fail(errno);
        }
        struct stat info;
        if (::fstat(next.Get(), &info) != 0) Fail(errno);
        if (S_ISLNK(info.st_mode)) {
            if (++links > kMostLinks) Fail(ELOOP);
            CheckLink(info, where);
            Pass(info, where);
            if (OnProcfs(at_.Get())) {
                // Followed by the kernel, its refusals the walk's; what it
                // leads to passes the owner rules as any part does. A file
                // reached so has no name in a folder: it is held itself.
                next.Reset(::openat(at_.Get(), part.c_str(), O_PATH | O_CLOEXEC));
                if (!next.IsOpen() || ::fstat(next.Get(), &info) != 0) Fail(errno);
                Pass(info, where);
                if (todo.empty()) return {std::move(next), {}, info};
                Enter(std::move(next), info, where);
                continue;
            }
            const std::string target = ReadLink(next.Get());
            next.Reset();
            if (target.empty()) Fail(ENOENT);
            if (target.front() == '/') Start(true);
            PushParts(todo, target);
            continue;
        }
        Pass(info, where);
        if (todo.empty()) return {std::move(at_), part, info};
        Enter(std::move(next), info, where);
    }
    return {};  // not reached: the last part returns
}

}  // namespace

WalkEnd WalkPath(const std::string& path) {
    return Walk().Run(path);
}

}  // namespace directory
