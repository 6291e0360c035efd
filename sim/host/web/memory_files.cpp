// The host's files in memory: folders map names to nodes, a file's bytes are shared with
// its mappings and copied before a write while mapped.
#include "host/web/memory_files.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace sim {

// Keeps a file system as a tree of shared nodes under root_ and answers with a value or an errno
// code. A path goes through find(), which yields a Found; the call then uses the node, has make()
// create one at that spot, or edits the parent's children. An open file is a number that open_
// maps to an Open, so later reads and writes need no path. Calls from outside take mutex_ once,
// and helpers such as find(), make(), handle() and writable() rely on it being held, as a
// std::mutex must not be locked twice by one thread.
struct MemoryFiles::Node {
    bool folder = false;
    uint32_t mode = 0;
    uint64_t inode = 0;
    int64_t mtimeNs = 0;
    int64_t ctimeNs = 0;
    std::shared_ptr<Bytes> bytes;                          // a file's
    std::map<std::string, std::shared_ptr<Node>> children; // a folder's
};

struct MemoryFiles::Open {
    std::shared_ptr<Node> node; // kept while open, removed or not
    // May lie past the file's end: a read there gets 0 bytes, and a write first fills the gap.
    uint64_t pos = 0;
    bool reads = false;
    bool writes = false;
    bool append = false;
};

// Where a path leads: its folder and name there, the node when it is there, or the error of
// a path whose folders are not there.
struct MemoryFiles::Found {
    int error = 0;
    std::vector<std::string> parts; // the path's names from the top, "." and ".." gone
    std::shared_ptr<Node> parent;   // null for the top
    std::string name;
    // Can be set together with an error: "file/" finds the file but carries ENOTDIR, which
    // makeFolder() tells apart from a file in the middle of a path.
    std::shared_ptr<Node> node;
    bool trailingSlash = false;
    // The error of a path that leads to nothing: its own, or ENOENT; 0 when it is there.
    [[nodiscard]] int missing() const { return error ? error : node ? 0 : ENOENT; }
};

namespace {

// One device number for the whole tree, so the inode alone tells two nodes apart.
constexpr uint64_t kDevice = 1;
// Takes the write bit from group and others on creation: 0666 becomes 0644, 0777 becomes 0755.
// setMode() does not apply it.
constexpr uint32_t kUmask = 022;

FileResult Done(int64_t value) {
    return {value, 0};
}

FileResult Error(int error) {
    return {-1, error};
}

// Walks depth first and puts a folder before what it holds, with paths relative to the starting
// folder ("a", then "a/b"). Only path, kind and bytes are filled in, so modes and times do not
// survive a trip through contents() and put().
void Collect(const MemoryFiles::Node &folder, const std::string &prefix,
             std::vector<MemoryEntry> *out) {
    for (const auto &[name, node] : folder.children) {
        MemoryEntry e;
        e.path = prefix + name;
        e.folder = node->folder;
        // A folder's bytes pointer is null, so it must not be followed.
        if (!node->folder) e.bytes = *node->bytes;
        out->push_back(std::move(e));
        if (node->folder) Collect(*node, prefix + name + "/", out);
    }
}

// The names of a relative path of names only ("a/b"), or none when one is empty, "." or "..".
std::vector<std::string> Names(const std::string &path) {
    std::vector<std::string> names;
    size_t at = 0;
    // The test is <= so that an empty path or a trailing slash still yields an empty last name and
    // is refused: "a/" gives "a", then "" at position 2.
    while (at <= path.size()) {
        size_t end = std::min(path.find('/', at), path.size());
        names.push_back(path.substr(at, end - at));
        if (names.back().empty() || names.back() == "." || names.back() == "..") return {};
        at = end + 1;
    }
    return names;
}

FileInfo InfoOf(const MemoryFiles::Node &n) {
    FileInfo i;
    i.kind = n.folder ? FileKind::Folder : FileKind::Regular;
    // The kind must be tested first, as a folder has no bytes to measure; its size is reported as
    // 0.
    i.size = n.folder ? 0 : n.bytes->size();
    i.mtimeNs = n.mtimeNs;
    i.ctimeNs = n.ctimeNs;
    i.mode = n.mode;
    i.device = kDevice;
    i.inode = n.inode;
    i.ownedByUser = true;
    return i;
}

} // namespace

MemoryFiles::MemoryFiles() : root_(std::make_shared<Node>()) {
    root_->folder = true;
    root_->mode = 0755;
    root_->inode = nextInode_++;
    root_->mtimeNs = root_->ctimeNs = now();
}

MemoryFiles::~MemoryFiles() = default;

// Times come from the wall clock, which may be set back; lastTime_ holds the result at its highest
// value so far, so a later change can have an equal time but not an earlier one.
int64_t MemoryFiles::now() {
    using namespace std::chrono;
    int64_t t = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    lastTime_ = std::max(lastTime_, t); // never before an earlier change
    return lastTime_;
}

// Walks the names from the top, so "a/b" and "/a/b" lead to the same place. A last name that is
// not there is no error: node stays null while parent and name say where make() or rename() may
// put it. Callers that need the node use missing().
MemoryFiles::Found MemoryFiles::find(const std::string &path) const {
    Found f;
    if (path.empty()) {
        f.error = ENOENT;
        return f;
    }
    // The nodes from the top down to the current one; ".." steps back along it, so nodes need no
    // pointer to their parent.
    std::vector<std::shared_ptr<Node>> chain{root_};
    size_t at = 0;
    while (at < path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        std::string name = path.substr(at, end - at);
        at = end + 1;
        if (name.empty() || name == ".") continue;
        if (name == "..") {
            // At the top ".." stays there, so "/../a" is "/a" and the chain is never empty.
            if (chain.size() > 1) {
                chain.pop_back();
                f.parts.pop_back();
            }
            continue;
        }
        const Node &folder = *chain.back();
        if (!folder.folder) {
            f.error = ENOTDIR;
            return f;
        }
        auto it = folder.children.find(name);
        f.parts.push_back(name);
        if (it == folder.children.end()) {
            // Slashes alone after the missing name still leave it the last one: "new//" can be
            // created, while "new/x" fails because "new" would have to exist.
            if (at < path.size() && path.find_first_not_of('/', at) != std::string::npos) {
                f.error = ENOENT; // a folder on the way is not there
                return f;
            }
            f.parent = chain.back();
            f.name = name;
            f.trailingSlash = end < path.size();
            return f;
        }
        chain.push_back(it->second);
    }
    f.node = chain.back();
    // The top has no parent; callers that change a parent must rule that case out first.
    f.parent = chain.size() > 1 ? chain[chain.size() - 2] : nullptr;
    f.name = f.parts.empty() ? "" : f.parts.back();
    f.trailingSlash = path.back() == '/';
    if (f.trailingSlash && !f.node->folder) f.error = ENOTDIR;
    return f;
}

// Needs a spot whose parent is set and whose name is free, since the assignment into children
// would replace a node already there. The parent's times move too, because its list of names
// changed.
std::shared_ptr<MemoryFiles::Node> MemoryFiles::make(const Found &at, bool folder, uint32_t mode) {
    auto n = std::make_shared<Node>();
    n->folder = folder;
    n->mode = mode & 07777 & ~kUmask;
    n->inode = nextInode_++;
    n->mtimeNs = n->ctimeNs = now();
    if (!folder) n->bytes = std::make_shared<Bytes>();
    at.parent->children[at.name] = n;
    at.parent->mtimeNs = at.parent->ctimeNs = n->mtimeNs;
    return n;
}

MemoryFiles::Open *MemoryFiles::handle(int h) {
    auto it = open_.find(h);
    return it == open_.end() ? nullptr : it->second.get();
}

// Every change to a file's bytes goes through here. With a mapping alive the count is above 1, so
// the file moves to a copy and the mapping keeps its old bytes at the same address; changing them
// in place could move or free what the mapping points to. Folders have no bytes and must not be
// passed.
MemoryFiles::Bytes &MemoryFiles::writable(Node &file) {
    if (file.bytes.use_count() > 1) file.bytes = std::make_shared<Bytes>(*file.bytes); // mapped
    file.mtimeNs = file.ctimeNs = now();
    return *file.bytes;
}

// Creates the file if asked, then hands out a new handle with its own position at 0. Opening a
// folder works for reading only, and kOpenFolder never creates one.
FileResult MemoryFiles::open(const std::string &path, unsigned flags, uint32_t mode) {
    std::lock_guard<std::mutex> hold(mutex_);
    Found f = find(path);
    if (f.error) return Error(f.error);
    bool writes = (flags & kOpenWrite) != 0;
    std::shared_ptr<Node> node = f.node;
    if (!node) {
        if (!(flags & kOpenCreate) || (flags & kOpenFolder)) return Error(ENOENT);
        // "new/" can only name a folder, and this call creates files.
        if (f.trailingSlash) return Error(EISDIR);
        node = make(f, false, mode);
    } else if (node->folder && writes) {
        return Error(EISDIR);
    } else if (!node->folder && (flags & kOpenFolder)) {
        return Error(ENOTDIR);
    } else if (!node->folder && writes && (flags & kOpenTruncate)) {
        // Needs write access as well: the truncate flag on a read-only open is ignored.
        writable(*node).clear();
    }
    auto o = std::make_unique<Open>();
    o->node = node;
    // A handle opened with neither flag can read, so no handle is without a use.
    o->reads = (flags & kOpenRead) || !writes;
    o->writes = writes;
    o->append = (flags & kOpenAppend) != 0;
    int h = nextHandle_++;
    open_[h] = std::move(o);
    return Done(h);
}

FileResult MemoryFiles::close(int h) {
    std::lock_guard<std::mutex> hold(mutex_);
    return open_.erase(h) ? Done(0) : Error(EBADF);
}

// Shared by read() and readAt(); moves no position. With 10 bytes in the file, 5 asked for at 8
// gives 2, and at 10 or beyond it gives 0, the end of the file.
FileResult MemoryFiles::readFrom(const Open &o, void *buf, size_t n, uint64_t at) {
    if (!o.reads) return Error(EBADF);
    if (o.node->folder) return Error(EISDIR);
    const Bytes &b = *o.node->bytes;
    size_t got = at < b.size() ? std::min(n, static_cast<size_t>(b.size() - at)) : 0;
    if (got) std::memcpy(buf, b.data() + at, got);
    return Done(static_cast<int64_t>(got));
}

FileResult MemoryFiles::readAt(int h, void *buf, size_t n, uint64_t at) {
    std::lock_guard<std::mutex> hold(mutex_);
    Open *o = handle(h);
    return o ? readFrom(*o, buf, n, at) : Error(EBADF);
}

FileResult MemoryFiles::read(int h, void *buf, size_t n) {
    std::lock_guard<std::mutex> hold(mutex_);
    Open *o = handle(h);
    if (!o) return Error(EBADF);
    FileResult r = readFrom(*o, buf, n, o->pos);
    // Moves by what was really read, so a short read leaves the position at the file's end.
    if (r.ok()) o->pos += static_cast<uint64_t>(r.value);
    return r;
}

FileResult MemoryFiles::write(int h, const void *buf, size_t n) {
    std::lock_guard<std::mutex> hold(mutex_);
    Open *o = handle(h);
    if (!o || !o->writes) return Error(EBADF);
    // Returns before writable(), so an empty write changes no times and copies no mapped bytes.
    if (n == 0) return Done(0);
    Bytes &b = writable(*o->node);
    // Done on each write and not at open, so data that another handle added in between is not
    // overwritten.
    if (o->append) o->pos = b.size();
    // Fills a gap with zeros: 2 bytes written at 10 into a 4-byte file make it 12 long, with 4 to
    // 9 zero.
    if (b.size() < o->pos + n) b.resize(o->pos + n);
    std::memcpy(b.data() + o->pos, buf, n);
    o->pos += n;
    return Done(static_cast<int64_t>(n));
}

FileResult MemoryFiles::seek(int h, int64_t offset, Whence whence) {
    std::lock_guard<std::mutex> hold(mutex_);
    Open *o = handle(h);
    if (!o) return Error(EBADF);
    // The base is the position, the file's size, or 0; a folder has no size, so its end counts as
    // 0.
    int64_t from = whence == Whence::Current ? static_cast<int64_t>(o->pos)
                   : whence == Whence::End && !o->node->folder
                       ? static_cast<int64_t>(o->node->bytes->size())
                       : 0;
    // Refuses a result below 0 without computing it: in a 10-byte file, -3 from the end gives 7,
    // -11 fails. Past the end is allowed.
    if (offset < -from) return Error(EINVAL);
    o->pos = static_cast<uint64_t>(from + offset);
    return Done(static_cast<int64_t>(o->pos));
}

FileResult MemoryFiles::truncate(int h, uint64_t size) {
    std::lock_guard<std::mutex> hold(mutex_);
    Open *o = handle(h);
    if (!o) return Error(EBADF);
    if (!o->writes || o->node->folder) return Error(EINVAL);
    // Growing appends zeros. Handle positions stay as they are, even if they now lie past the end.
    writable(*o->node).resize(size);
    return Done(0);
}

FileResult MemoryFiles::sync(int h) {
    std::lock_guard<std::mutex> hold(mutex_);
    return handle(h) ? Done(0) : Error(EBADF);
}

FileResult MemoryFiles::setMode(int h, uint32_t mode) {
    std::lock_guard<std::mutex> hold(mutex_);
    Open *o = handle(h);
    if (!o) return Error(EBADF);
    o->node->mode = mode & 07777;
    o->node->ctimeNs = now();
    return Done(0);
}

FileResult MemoryFiles::info(int h, FileInfo *out) {
    std::lock_guard<std::mutex> hold(mutex_);
    Open *o = handle(h);
    if (!o) return Error(EBADF);
    *out = InfoOf(*o->node);
    return Done(0);
}

// The last argument makes no difference, as the tree has no links to follow. On an error *out is
// left as a default FileInfo, not with old data.
FileResult MemoryFiles::pathInfo(const std::string &path, FileInfo *out, bool) {
    std::lock_guard<std::mutex> hold(mutex_);
    Found f = find(path);
    *out = FileInfo{};
    if (int e = f.missing()) return Error(e);
    *out = InfoOf(*f.node);
    return Done(0);
}

FileResult MemoryFiles::access(const std::string &path, unsigned what) {
    std::lock_guard<std::mutex> hold(mutex_);
    Found f = find(path);
    if (int e = f.missing()) return Error(e);
    // Only the owner's bits count, matching InfoOf(), which reports each node as owned by the
    // user. Modes are otherwise just stored and reported: open() does not test them.
    uint32_t need = ((what & kMayRead) ? 0400u : 0u) | ((what & kMayWrite) ? 0200u : 0u) |
                    ((what & kMaySearch) ? 0100u : 0u);
    return (f.node->mode & need) == need ? Done(0) : Error(EACCES);
}

// Moves the node itself, so open handles and a folder's contents go along. All checks come before
// the first change, so a failed rename leaves the tree as it was.
FileResult MemoryFiles::rename(const std::string &from, const std::string &to) {
    std::lock_guard<std::mutex> hold(mutex_);
    Found a = find(from);
    if (a.error) return Error(a.error);
    if (!a.node) return Error(ENOENT);
    Found b = find(to);
    if (b.error) return Error(b.error);
    if (!a.parent || (b.node && !b.parent)) return Error(EBUSY); // the top
    // Must come before the checks on the target, or renaming a full folder to itself would fail
    // with ENOTEMPTY.
    if (a.node == b.node) return Done(0);
    // True when the target lies below the source: "a" to "a/b" compares {a} with {a, b}. Moving a
    // folder there would cut it off from the top, in a ring of nodes that own each other.
    bool inside = b.parts.size() > a.parts.size() &&
                  std::equal(a.parts.begin(), a.parts.end(), b.parts.begin());
    if (a.node->folder && inside) return Error(EINVAL);
    if (b.node) {
        if (b.node->folder && !a.node->folder) return Error(EISDIR);
        if (!b.node->folder && a.node->folder) return Error(ENOTDIR);
        if (b.node->folder && !b.node->children.empty()) return Error(ENOTEMPTY);
    } else if (b.trailingSlash && !a.node->folder) {
        return Error(ENOTDIR);
    }
    std::shared_ptr<Node> moved = a.node;
    a.parent->children.erase(a.name);
    // Replaces a target that is there; its node lives on while a handle has it open.
    b.parent->children[b.name] = moved;
    int64_t t = now();
    moved->ctimeNs = t;
    a.parent->mtimeNs = a.parent->ctimeNs = b.parent->mtimeNs = b.parent->ctimeNs = t;
    return Done(0);
}

FileResult MemoryFiles::remove(const std::string &path) {
    std::lock_guard<std::mutex> hold(mutex_);
    Found f = find(path);
    if (int e = f.missing()) return Error(e);
    // Also covers the top, whose parent is null, before the parent is used below.
    if (f.node->folder) return Error(EISDIR);
    // Takes away the name only: a handle still open keeps the node and can go on reading and
    // writing it.
    f.parent->children.erase(f.name);
    f.parent->mtimeNs = f.parent->ctimeNs = now();
    return Done(0);
}

FileResult MemoryFiles::setTimes(const std::string &path, int64_t ns) {
    std::lock_guard<std::mutex> hold(mutex_);
    Found f = find(path);
    if (int e = f.missing()) return Error(e);
    f.node->mtimeNs = ns;
    f.node->ctimeNs = now();
    return Done(0);
}

FileResult MemoryFiles::list(const std::string &folder, std::vector<FolderEntry> *out) {
    std::lock_guard<std::mutex> hold(mutex_);
    // Cleared before the lookup, so a failed call leaves an empty list.
    out->clear();
    Found f = find(folder);
    if (int e = f.missing()) return Error(e);
    if (!f.node->folder) return Error(ENOTDIR);
    for (const auto &[name, node] : f.node->children)
        out->push_back({name, InfoOf(*node)});
    return Done(static_cast<int64_t>(out->size()));
}

// Replaces the six X at the end with letters until the name is free. The template changes only on
// success; a file comes back as an open read and write handle, a folder as 0.
FileResult MemoryFiles::makeTemp(std::string *pathTemplate, bool folder) {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static constexpr size_t kX = 6;
    std::string &p = *pathTemplate;
    if (p.size() < kX || p.compare(p.size() - kX, kX, "XXXXXX") != 0) return Error(EINVAL);
    std::lock_guard<std::mutex> hold(mutex_);
    for (int tries = 0; tries < 1000; ++tries) {
        std::string name = p;
        // The counter makes each try differ, and the multiplication spreads neighbouring counts
        // over the whole number. Its six lowest base-62 digits pick the letters; two counts can
        // still share them, hence the lookup and the retry.
        uint64_t n = ++nextName_ * 0x9E3779B97F4A7C15ull;
        for (size_t i = 0; i < kX; ++i, n /= 62)
            name[p.size() - kX + i] = kLetters[n % 62];
        Found f = find(name);
        // A missing folder on the way fails for any name, so trying again is no use.
        if (f.error) return Error(f.error);
        if (f.node) continue;
        std::shared_ptr<Node> node = make(f, folder, folder ? 0700 : 0600);
        p = name;
        if (folder) return Done(0);
        auto o = std::make_unique<Open>();
        o->node = node;
        o->reads = o->writes = true;
        int h = nextHandle_++;
        open_[h] = std::move(o);
        return Done(h);
    }
    return Error(EEXIST);
}

FileResult MemoryFiles::makeTempFile(std::string *pathTemplate) {
    return makeTemp(pathTemplate, false);
}

FileResult MemoryFiles::makeTempFolder(std::string *pathTemplate) {
    return makeTemp(pathTemplate, true);
}

// Grants the lock to any open handle and records nothing, so two handles can hold it at once; the
// second argument is not written.
FileResult MemoryFiles::lock(int h, long *) {
    std::lock_guard<std::mutex> hold(mutex_);
    return handle(h) ? Done(0) : Error(EBADF);
}

// Gives an empty mapping on failure. The size may not pass the file's end, and the folder test
// must come before the bytes are looked at.
FileMapping MemoryFiles::map(int h, size_t size) {
    std::lock_guard<std::mutex> hold(mutex_);
    Open *o = handle(h);
    if (!o || o->node->folder || size == 0 || size > o->node->bytes->size()) return {};
    std::shared_ptr<const Bytes> bytes = o->node->bytes;
    // This share keeps the bytes alive after the handle is closed or the file removed, and raises
    // the count that writable() tests.
    mapped_.emplace(bytes->data(), bytes);
    return {bytes->data(), size};
}

void MemoryFiles::unmap(FileMapping mapping) {
    std::lock_guard<std::mutex> hold(mutex_);
    auto it = mapped_.find(mapping.data);
    // Erasing by iterator drops one entry; erasing by address would drop every entry with it. An
    // address that is not mapped is ignored.
    if (it != mapped_.end()) mapped_.erase(it);
}

FileResult MemoryFiles::makeFolder(const std::string &path, uint32_t mode) {
    std::lock_guard<std::mutex> hold(mutex_);
    Found f = find(path);
    // "file/" where file exists: the name is taken, so the answer is EEXIST. With a file in the
    // middle of the path node is null, and ENOTDIR stands.
    if (f.error == ENOTDIR && f.node) return Error(EEXIST);
    if (f.error) return Error(f.error);
    if (f.node) return Error(EEXIST);
    make(f, true, mode);
    return Done(0);
}

FileResult MemoryFiles::removeFolder(const std::string &path) {
    std::lock_guard<std::mutex> hold(mutex_);
    Found f = find(path);
    if (int e = f.missing()) return Error(e);
    if (!f.node->folder) return Error(ENOTDIR);
    // The top has no parent to remove it from.
    if (!f.parent) return Error(EBUSY);
    if (!f.node->children.empty()) return Error(ENOTEMPTY);
    f.parent->children.erase(f.name);
    f.parent->mtimeNs = f.parent->ctimeNs = now();
    return Done(0);
}

FileResult MemoryFiles::contents(const std::string &folder, std::vector<MemoryEntry> *out) {
    std::lock_guard<std::mutex> hold(mutex_);
    out->clear();
    Found f = find(folder);
    if (int e = f.missing()) return Error(e);
    if (!f.node->folder) return Error(ENOTDIR);
    Collect(*f.node, "", out);
    return Done(static_cast<int64_t>(out->size()));
}

// Adds entries below a folder that must exist, making folders on the way and overwriting files. It
// stops at the first bad entry, and what was put before it stays.
FileResult MemoryFiles::put(const std::string &folder, const std::vector<MemoryEntry> &entries) {
    std::lock_guard<std::mutex> hold(mutex_);
    Found top = find(folder);
    if (top.error) return Error(top.error);
    if (!top.node) return Error(ENOENT);
    if (!top.node->folder) return Error(ENOTDIR);
    for (const MemoryEntry &e : entries) {
        std::vector<std::string> names = Names(e.path);
        if (names.empty()) return Error(EINVAL);
        std::shared_ptr<Node> at = top.node;
        for (size_t i = 0; i < names.size(); ++i) {
            bool last = i + 1 == names.size();
            // Every name but the last has to be a folder: for the file "a/b", a is one and b is
            // not.
            bool folderHere = !last || e.folder;
            auto it = at->children.find(names[i]);
            if (it == at->children.end()) {
                // Filled by hand, as the walk already knows the parent; make() needs only these
                // two fields.
                Found spot;
                spot.parent = at;
                spot.name = names[i];
                make(spot, folderHere, folderHere ? 0755 : 0644);
                it = at->children.find(names[i]);
            }
            if (it->second->folder != folderHere) return Error(folderHere ? ENOTDIR : EISDIR);
            // The bytes go through writable(), so mappings of the old contents keep them.
            if (last && !e.folder) writable(*it->second) = e.bytes;
            at = it->second;
        }
    }
    return Done(static_cast<int64_t>(entries.size()));
}

} // namespace sim
