// The host's files routed by path to memory or to the files beside it; handles by number.
#include "host/web/routed_files.h"

#include <cerrno>
#include <filesystem>

#include "core/host_folders.h"

namespace sim {

namespace {

// An empty path stays empty and so goes to the outside files. Without a readable current folder, a
// relative path counts from the root: "a" becomes "/a".
std::string Absolute(const std::string &path) {
    if (path.empty() || path[0] == '/') return path;
    std::error_code ec;
    std::filesystem::path here = std::filesystem::current_path(ec);
    return ec ? "/" + path : (here / path).string();
}

// The path as a folder tree's path is compared with it: absolute, "." and ".." taken as
// written, no trailing slash.
std::string Normal(const std::string &absolute) {
    // Normalising can leave a slash at the end: "/tmp/x/.." becomes "/tmp/". The loop takes it off
    // but keeps a lone "/".
    std::string n = std::filesystem::path(absolute).lexically_normal().string();
    while (n.size() > 1 && n.back() == '/')
        n.pop_back();
    return n;
}

// The character after the prefix decides: "/tmp/a" lies in "/tmp", but "/tmpfile" doesn't. The
// root is handled apart because its slash is already part of the prefix.
bool Within(const std::string &path, const std::string &tree) {
    if (tree == "/") return true;
    return path.compare(0, tree.size(), tree) == 0 &&
           (path.size() == tree.size() || path[tree.size()] == '/');
}

} // namespace

RoutedFiles::RoutedFiles(HostFiles &outside, MemoryFiles &memory,
                         const std::vector<std::string> &trees)
    : outside_(outside), memory_(memory) {
    for (const std::string &t : trees) {
        // Trees are stored in the form inMemory gives each path, as Within compares plain text.
        trees_.push_back(Normal(Absolute(t)));
        MakeFolders(memory_, trees_.back());
    }
}

bool RoutedFiles::inMemory(const std::string &path) const {
    if (path.empty()) return false;
    std::string n = Normal(Absolute(path));
    for (const std::string &t : trees_)
        if (Within(n, t)) return true;
    return false;
}

// The memory side is given the path as it was routed (its folders on the way need not be in
// memory), with its trailing slash: "file/" is still not a folder.
RoutedFiles::Side RoutedFiles::side(const std::string &path) const {
    // The outside files get the caller's text unchanged, so links and relative parts are resolved
    // there as usual.
    if (!inMemory(path)) return {outside_, path, false};
    std::string n = Normal(Absolute(path));
    // "/tmp/f/" was cut to "/tmp/f" for routing and gets its slash back here; the root would
    // become "//".
    if (path.back() == '/' && n != "/") n += '/';
    return {memory_, n, true};
}

FileResult RoutedFiles::asMemoryHandle(FileResult opened) {
    // Memory handle 3 becomes 1073741827. A failure passes unchanged, so its -1 is not shifted
    // into a number that looks like a handle.
    if (opened.ok()) opened.value += kFirstMemoryHandle;
    return opened;
}

FileResult RoutedFiles::open(const std::string &path, unsigned flags, uint32_t mode) {
    Side s = side(path);
    FileResult r = s.files.open(s.path, flags, mode);
    return s.memory ? asMemoryHandle(r) : r;
}

FileResult RoutedFiles::close(int handle) {
    // The pattern of all calls by handle: of picks the side from the number, and local takes the
    // offset off again. A negative handle goes to the outside files.
    return of(handle).close(local(handle));
}

FileResult RoutedFiles::read(int handle, void *buf, size_t n) {
    return of(handle).read(local(handle), buf, n);
}

FileResult RoutedFiles::readAt(int handle, void *buf, size_t n, uint64_t at) {
    return of(handle).readAt(local(handle), buf, n, at);
}

FileResult RoutedFiles::write(int handle, const void *buf, size_t n) {
    return of(handle).write(local(handle), buf, n);
}

FileResult RoutedFiles::seek(int handle, int64_t offset, Whence whence) {
    return of(handle).seek(local(handle), offset, whence);
}

FileResult RoutedFiles::truncate(int handle, uint64_t size) {
    return of(handle).truncate(local(handle), size);
}

FileResult RoutedFiles::sync(int handle) {
    return of(handle).sync(local(handle));
}

FileResult RoutedFiles::setMode(int handle, uint32_t mode) {
    return of(handle).setMode(local(handle), mode);
}

FileResult RoutedFiles::info(int handle, FileInfo *out) {
    return of(handle).info(local(handle), out);
}

FileResult RoutedFiles::pathInfo(const std::string &path, FileInfo *out, bool followLinks) {
    Side s = side(path);
    return s.files.pathInfo(s.path, out, followLinks);
}

FileResult RoutedFiles::access(const std::string &path, unsigned what) {
    Side s = side(path);
    return s.files.access(s.path, what);
}

FileResult RoutedFiles::rename(const std::string &from, const std::string &to) {
    Side a = side(from), b = side(to);
    // Decided from the paths alone, before either side is asked, so EXDEV says nothing about
    // whether from exists. Past this line both names belong to the same files, and a's can serve
    // for both.
    if (a.memory != b.memory) return {-1, EXDEV};
    return a.files.rename(a.path, b.path);
}

FileResult RoutedFiles::remove(const std::string &path) {
    Side s = side(path);
    return s.files.remove(s.path);
}

FileResult RoutedFiles::makeFolder(const std::string &path, uint32_t mode) {
    Side s = side(path);
    return s.files.makeFolder(s.path, mode);
}

FileResult RoutedFiles::removeFolder(const std::string &path) {
    Side s = side(path);
    return s.files.removeFolder(s.path);
}

FileResult RoutedFiles::setTimes(const std::string &path, int64_t ns) {
    Side s = side(path);
    return s.files.setTimes(s.path, ns);
}

FileResult RoutedFiles::list(const std::string &folder, std::vector<FolderEntry> *out) {
    Side s = side(folder);
    return s.files.list(s.path, out);
}

// In memory the template is made absolute and normal before the name is filled in, so a caller who
// gave a relative template gets an absolute path back. Outside, the template is passed on as it
// came.
FileResult RoutedFiles::makeTempFile(std::string *pathTemplate) {
    if (!inMemory(*pathTemplate)) return outside_.makeTempFile(pathTemplate);
    *pathTemplate = side(*pathTemplate).path;
    return asMemoryHandle(memory_.makeTempFile(pathTemplate));
}

FileResult RoutedFiles::makeTempFolder(std::string *pathTemplate) {
    if (!inMemory(*pathTemplate)) return outside_.makeTempFolder(pathTemplate);
    *pathTemplate = side(*pathTemplate).path;
    return memory_.makeTempFolder(pathTemplate); // 0, not a handle
}

FileResult RoutedFiles::lock(int handle, long *holder) {
    return of(handle).lock(local(handle), holder);
}

// unmap gets no handle to tell the side by, so the address of a memory mapping is noted here. Two
// mappings of one file may share an address, hence a multiset with one entry for each map call.
FileMapping RoutedFiles::map(int handle, size_t size) {
    FileMapping m = of(handle).map(local(handle), size);
    if (m.data && isMemoryHandle(handle)) {
        std::lock_guard<std::mutex> hold(mapMutex_);
        memoryMappings_.insert(m.data);
    }
    return m;
}

void RoutedFiles::unmap(FileMapping mapping) {
    if (!mapping.data) return;
    {
        std::lock_guard<std::mutex> hold(mapMutex_);
        auto it = memoryMappings_.find(mapping.data);
        if (it != memoryMappings_.end()) {
            // Erasing by iterator drops one entry; erasing by value would drop those of other live
            // mappings at the same address. The entry goes before memory_ lets go of the bytes,
            // and under the lock, since the address may be handed out again afterwards.
            memoryMappings_.erase(it);
            memory_.unmap(mapping);
            return;
        }
    }
    outside_.unmap(mapping);
}

} // namespace sim
