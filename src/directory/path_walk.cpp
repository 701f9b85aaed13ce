// SPDX-License-Identifier: MIT
#include "directory/path_walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <optional>
#include <vector>

#include "base/error.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "directory/file_access.hpp"
#include "directory/test_hooks.hpp"

namespace directory {
namespace {

using base::ProgramError;

constexpr int kMostLinks = 40;

// A part still to walk: typed where the user's path gave it (which may be
// matched without regard to case), not where a link's text did.
struct Part {
    std::string name;
    bool typed;
};

// Puts the parts of path before those still to walk; a path that ends in a
// slash names a folder, so "." is its last part.
void PushParts(std::deque<Part>& todo, const std::string& path, bool typed) {
    std::deque<Part> parts;
    for (std::size_t start = 0; start < path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) parts.push_back({path.substr(start, end - start), typed});
        start = end + 1;
    }
    if (!path.empty() && path.back() == '/') parts.push_back({".", typed});
    todo.insert(todo.begin(), parts.begin(), parts.end());
}

// A typed part missing from the walk as typed: the walk is made again with
// the path upper-cased, as the old platform named files.
struct MissingAsTyped {};

// What the link held open by descriptor says.
std::string ReadLink(int descriptor) {
    std::string target(256, '\0');
    for (;;) {
        const ssize_t length = ::readlinkat(descriptor, "", target.data(), target.size());
        if (length < 0) ThrowErrno(errno);
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            return target;
        }
        if (target.size() >= PATH_MAX) ThrowErrno(ENAMETOOLONG);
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

[[noreturn]] void RefusePath(const std::string& why) {
    throw ProgramError{base::code::kPermissionDenied, 0,
                       "refused: " + why +
                           " (open it as that part's owner, or copy the file to a folder of "
                           "your own)"};
}

class Walk {
  public:
    // ignoringCase: each typed part that is not there as it is spelled is
    // the folder's entry that spells it in another case, if only one does.
    WalkEnd Run(const std::string& path, bool ignoringCase);

  private:
    std::string Matching(const std::string& part) const;
    base::UniqueFd Look(std::string& part, bool typed, bool ignoringCase, bool more) const;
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
    if (!at_.IsOpen() || ::fstat(at_.Get(), &atInfo_) != 0) ThrowErrno(errno);
    walked_ = fromRoot ? "/" : "";
    Pass(atInfo_, fromRoot ? "/" : ".");
}

// No user but root and the caller may decide where the rest of the walk
// leads, and a user who could steer it may steer it only among their own.
void Walk::Pass(const struct stat& info, const std::string& where) {
    if (owner_) {
        if (info.st_uid != *owner_) {
            RefusePath(Shown(where) + " does not belong to the owner of " + Shown(ownerPart_) +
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
        RefusePath(Shown(where) +
                   " is another user's link in a shared folder, which is followed only when it is "
                   "yours or the folder owner's");
    }
}

// The one entry of the folder the walk is in whose upper-cased name is part;
// part itself where none is. Several that differ only in case are refused:
// which of them the user meant cannot be known.
std::string Walk::Matching(const std::string& part) const {
    base::UniqueFd readable(::openat(at_.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* stream = readable.IsOpen() ? ::fdopendir(readable.Get()) : nullptr;
    if (stream == nullptr) return part;
    readable.Release();
    std::vector<std::string> matches;
    while (const dirent* entry = ::readdir(stream)) {
        if (base::UpperCase(entry->d_name) == part) matches.emplace_back(entry->d_name);
    }
    ::closedir(stream);
    if (matches.empty()) return part;
    if (matches.size() > 1) {
        std::sort(matches.begin(), matches.end());
        std::string names;
        for (const std::string& match : matches) {
            names += (names.empty() ? "" : ", ") + Shown(walked_ + match);
        }
        throw ProgramError{base::code::kFileNotFound, 0,
                           "several files match when case is ignored: " + names};
    }
    return matches.front();
}

// The part in the folder the walk is in, never followed: where a typed part
// is missing, as the folder spells it in another case (in the walk that
// ignores case; the other gives up). A folder on the way that is not there
// is error 76, the file itself 53.
base::UniqueFd Walk::Look(std::string& part, bool typed, bool ignoringCase, bool more) const {
    base::UniqueFd found(::openat(at_.Get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!found.IsOpen() && errno == ENOENT && typed && part != "." && part != "..") {
        if (!ignoringCase) throw MissingAsTyped{};
        part = Matching(part);
        found.Reset(::openat(at_.Get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    }
    if (found.IsOpen()) return found;
    if (errno == ENOENT && more) throw ProgramError{base::code::kPathNotFound, ENOENT};
    ThrowErrno(errno);
}

// The walk goes on in folder, reached as where.
void Walk::Enter(base::UniqueFd folder, const struct stat& info, const std::string& where) {
    if (!S_ISDIR(info.st_mode)) ThrowErrno(ENOTDIR);
    at_ = std::move(folder);
    atInfo_ = info;
    walked_ = where + "/";
    if (const auto entered = CurrentHooks().enteredFolder) entered(walked_);
}

WalkEnd Walk::Run(const std::string& path, bool ignoringCase) {
    if (path.empty()) ThrowErrno(ENOENT);
    if (path.size() >= PATH_MAX) ThrowErrno(ENAMETOOLONG);
    std::deque<Part> todo;
    PushParts(todo, ignoringCase ? base::UpperCase(path) : path, true);
    Start(path.front() == '/');
    int links = 0;
    while (!todo.empty()) {
        std::string part = std::move(todo.front().name);
        const bool typed = todo.front().typed;
        todo.pop_front();
        base::UniqueFd next = Look(part, typed, ignoringCase, !todo.empty());
        const std::string where = walked_ + part;
        struct stat info;
        if (::fstat(next.Get(), &info) != 0) ThrowErrno(errno);
        if (S_ISLNK(info.st_mode)) {
            if (++links > kMostLinks) ThrowErrno(ELOOP);
            CheckLink(info, where);
            Pass(info, where);
            if (OnProcfs(at_.Get())) {
                // Followed by the kernel, its refusals the walk's; what it
                // leads to passes the owner rules as any part does. A file
                // reached so has no name in a folder: it is held itself.
                next.Reset(::openat(at_.Get(), part.c_str(), O_PATH | O_CLOEXEC));
                if (!next.IsOpen() || ::fstat(next.Get(), &info) != 0) ThrowErrno(errno);
                Pass(info, where);
                if (todo.empty()) return {std::move(next), {}, info};
                Enter(std::move(next), info, where);
                continue;
            }
            const std::string target = ReadLink(next.Get());
            next.Reset();
            if (target.empty()) ThrowErrno(ENOENT);
            if (target.front() == '/') Start(true);
            PushParts(todo, target, false);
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
    try {
        return Walk().Run(path, false);
    } catch (const MissingAsTyped&) {
        return Walk().Run(path, true);
    }
}

}  // namespace directory
