// dgflash: builds a consistent flash image set for the device (boot area with its version
// and stored sum, ROM with the system image and its block table and the two data-ROM sets,
// checksummed sample files for C:) from payload files, or checks a set and names every
// block whose sum is wrong. dgsim loads the set with nand.boot_image, rom.image and disk.C.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <unistd.h>

#include "models/disk_names.h"
#include "models/flash_image.h"
#include "models/image_file.h"

namespace fs = std::filesystem;
namespace flash = sim::flash;
using flash::Bytes;

namespace {

// An input file, whole: a regular file of at most max bytes (the largest the part can use),
// not empty. A FIFO or a device is refused without waiting on it.
bool ReadInput(const std::string &path, uint64_t max, Bytes *out) {
    // The flash functions that can fail return an error text, and an empty text means success. The
    // same test recurs throughout this program.
    if (std::string e = flash::ReadImageFile(path, max, out); !e.empty()) {
        std::cerr << "dgflash: " << e << "\n";
        return false;
    }
    if (out->empty()) {
        std::cerr << "dgflash: " << path << " is empty\n";
        return false;
    }
    return true;
}

// Loops because write may take only part of the data. A signal that interrupts it is retried; a
// return of 0 counts as failure, since repeating it might never end.
bool WriteAll(int fd, const Bytes &data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Every write is checked, the close included: a full disk shows there.
bool WriteOutput(const fs::path &path, const Bytes &data) {
    std::error_code ec;
    // The result in ec is not looked at: if the folder could not be made, the open below fails and
    // gives the reason.
    fs::create_directories(path.parent_path(), ec);
    // O_TRUNC empties an existing file at once, so a write that fails later leaves neither the old
    // content nor the whole new one.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0 && WriteAll(fd, data);
    // Saved before close, which may overwrite errno.
    int err = errno;
    // The file is closed even after a failed write, but the error of close is taken only if the
    // writing went well, so the first error is the one shown.
    if (fd >= 0 && ::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        std::cerr << "dgflash: cannot write " << path.string() << ": " << std::strerror(err)
                  << "\n";
        return false;
    }
    std::cout << "  wrote " << path.string() << " (" << data.size() << " bytes)\n";
    return true;
}

// A payload from its file, or the generated one when no file is given.
bool Payload(const std::string &path, size_t size, uint64_t max, uint32_t seed, Bytes *out) {
    // size and seed matter only for generated bytes, max only for a file. A file therefore keeps
    // its own length and is not padded or cut to size.
    if (path.empty()) {
        *out = flash::PseudoRandom(size, seed);
        return true;
    }
    return ReadInput(path, max, out);
}

// Always returns false, so a caller can print the reason and leave in one return statement.
bool Fail(const std::string &what, const std::string &why) {
    std::cerr << "dgflash: " << what << ": " << why << "\n";
    return false;
}

// The values here are the defaults of the command line. An empty payload path means generated
// bytes; if mf and ifFiles are both empty, the sample files are written instead.
struct BuildOptions {
    std::string out, boot, bootVersion = "V1.00", system, data1, data2;
    uint32_t imageBlock = 0x10000, dataBlock = 0x200000;
    std::vector<std::string> mf, ifFiles;
};

// The files for C:\DIAG: names the device's disk can hold, no two of them one name there.
bool CheckFileNames(const std::vector<std::pair<std::string, const char *>> &files) {
    // MF and IF files come in one list because they land in the same folder. Only the last part of
    // each path counts there: a/X.DAT and b/x.dat would be one file, and the second would replace
    // the first.
    for (size_t i = 0; i < files.size(); ++i) {
        std::string name = fs::path(files[i].first).filename().string();
        if (!sim::DiskCanHold(name))
            return Fail(files[i].first, "'" + name + "' is not a name the device's disk can hold");
        // Comparing with earlier entries only covers each pair once, and the message names the
        // later file first.
        for (size_t k = 0; k < i; ++k)
            if (sim::SameDiskName(name, fs::path(files[k].first).filename().string()))
                return Fail(files[i].first, "the same name in C:\\DIAG as " + files[k].first +
                                                " (the device's names ignore case)");
    }
    return true;
}

// Boot area, image and data sets are all built in memory before the first write, so a bad payload
// among them leaves the output folder untouched. The MF and IF files are read later, one by one,
// after boot.bin and rom.bin are written.
bool Build(const BuildOptions &o) {
    std::vector<std::pair<std::string, const char *>> files;
    for (const auto &f : o.mf)
        files.emplace_back(f, "MF");
    for (const auto &f : o.ifFiles)
        files.emplace_back(f, "IF");
    if (!CheckFileNames(files)) return false;
    // payload is one buffer used in turn: each build call must consume it before the next Payload
    // call fills it again.
    Bytes payload, boot, image, set1, set2, rom;
    std::cout << "boot area\n";
    // Generated boot code stays 0x1000 (4096) bytes under the limit; a given file may use all of
    // it.
    if (!Payload(o.boot, flash::kBootPayloadMax - 0x1000, flash::kBootPayloadMax, 0xB0070001,
                 &payload))
        return false;
    if (std::string e = flash::BuildBoot(payload, o.bootVersion, &boot); !e.empty())
        return Fail(o.boot.empty() ? "boot area" : o.boot, e);
    std::cout << "system image\n";
    // Header and trailer share the image's maximum size with the payload, so both are taken off.
    // The generated payload fills the rest completely.
    const uint32_t systemMax = flash::kImageMax - flash::kImageHeaderSize - flash::kImageTrailer;
    if (!Payload(o.system, systemMax, systemMax, 0x1A6E0001, &payload)) return false;
    if (std::string e = flash::BuildImage(payload, o.imageBlock, &image); !e.empty())
        return Fail(o.system.empty() ? "system image" : o.system, e);
    std::cout << "data sets\n";
    // The generated length is 4194304 + 4660 - 108 = 4198856 bytes, slightly more than two blocks
    // of the default size. It is fixed and does not follow --data-block.
    if (!Payload(o.data1, 2 * 0x200000 + 0x1234 - 108, flash::kMaxImageFile, 0xDA7A0001, &payload))
        return false;
    if (std::string e = flash::BuildDataSet(payload, o.dataBlock, &set1); !e.empty())
        return Fail(o.data1.empty() ? "data set 1" : o.data1, e);
    // Here the generated length is 4194304 - 104 = 4194200 bytes, slightly less than two default
    // blocks, so the two sets differ in size.
    if (!Payload(o.data2, 2 * 0x200000 - 104, flash::kMaxImageFile, 0xDA7A0002, &payload))
        return false;
    if (std::string e = flash::BuildDataSet(payload, o.dataBlock, &set2); !e.empty())
        return Fail(o.data2.empty() ? "data set 2" : o.data2, e);
    if (std::string e = flash::BuildRom(image, set1, set2, &rom); !e.empty()) return Fail("ROM", e);
    fs::path out(o.out);
    if (!WriteOutput(out / "boot.bin", boot) || !WriteOutput(out / "rom.bin", rom)) return false;
    // The folder is made to be dgsim's C: disk, and marked as one.
    const std::string mark = "This folder is the C: disk of a simulated device (dgsim).\n";
    // Check passes over this marker by its name when it walks the folder.
    if (!WriteOutput(out / "C" / sim::kDiskMarker, Bytes(mark.begin(), mark.end()))) return false;
    // One --mf or --if file is enough to leave out all the samples.
    if (files.empty())
        for (const flash::SampleFile &s : flash::SampleFiles()) {
            // Turns a disk path into a relative host path: \A\B.DAT becomes A/B.DAT. The first
            // character must go, because a path starting with a slash is absolute, and joining it
            // would discard out and C.
            std::string rel = s.path.substr(1);
            for (char &c : rel)
                if (c == '\\') c = '/';
            if (!WriteOutput(out / "C" / rel, s.data)) return false;
        }
    for (const auto &[path, kind] : files) {
        Bytes data;
        if (!ReadInput(path, flash::kMaxImageFile, &data)) return false;
        // kind, "MF" or "IF", goes to BuildSumFile with the data. The file keeps its name but
        // loses the folders it came from.
        if (!WriteOutput(out / "C" / "DIAG" / fs::path(path).filename(),
                         flash::BuildSumFile(kind, data)))
            return false;
    }
    std::cout << "load it with: dgsim --set nand.boot_image=" << (out / "boot.bin").string()
              << " --set rom.image=" << (out / "rom.bin").string()
              << " --set disk.C=" << (out / "C").string() << "\n";
    return true;
}

// stored is used only when hasHeader is true; sum covers every byte of the file, the header
// included.
struct SummedFile {
    bool hasHeader = false;
    uint16_t stored = 0, sum = 0;
};

// A file's header and byte sum, read in pieces: a file on C: can be as large as the disk.
std::string SumFile(const std::string &path, SummedFile *out) {
    // O_NONBLOCK keeps the open from waiting for a writer should the path be a FIFO, and O_NOCTTY
    // keeps a terminal from becoming the controlling one.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return "cannot open " + path + ": " + std::strerror(errno);
    Bytes head, chunk(1 << 16);
    // Wider than the result, so the pieces can simply be added and cut to 16 bits at the end:
    // 0xFFF0 + 0x0020 = 0x10010 gives 0x0010. Even a wrap at 32 bits would leave the low 16 bits
    // right.
    uint32_t sum = 0;
    for (;;) {
        ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // The text is made before close, which may change errno.
            std::string e = "cannot read " + path + ": " + std::strerror(errno);
            ::close(fd);
            return e;
        }
        if (n == 0) break;
        // head never grows past the header: take is what it still lacks.
        auto got = static_cast<size_t>(n);
        // A read may return less than a header, so head can fill over several rounds. Once it is
        // full, take is 0 and only the sum goes on.
        size_t take = std::min<size_t>(got, flash::kFileHeaderSize - head.size());
        head.insert(head.end(), chunk.begin(), chunk.begin() + static_cast<long>(take));
        sum += flash::Sum16(chunk.data(), got);
    }
    ::close(fd);
    out->hasHeader = flash::HasSumHeader(head);
    out->stored = flash::FileStoredSum(head);
    out->sum = static_cast<uint16_t>(sum);
    return {};
}

// Prints one line per block; counts the wrong ones.
int Report(const std::string &part, const std::vector<flash::BlockCheck> &blocks) {
    // Goes back to Check, which adds it to the wrong blocks and files of the other parts.
    int wrong = 0;
    for (const flash::BlockCheck &b : blocks) {
        bool ok = b.stored == b.computed;
        if (!ok) ++wrong;
        std::printf("%s block %u (offset 0x%X, %u bytes): stored %04X computed %04X %s\n",
                    part.c_str(), b.index, b.offset, b.size, b.stored, b.computed,
                    ok ? "ok" : "WRONG");
    }
    return wrong;
}

// 0 all right, 1 wrong blocks or files, 2 a file that is not an image set.
int Check(const std::string &bootPath, const std::string &romPath, const std::string &filesDir) {
    // Counts over boot area, ROM and files together. A return of 2 leaves at once, so later parts
    // are not looked at and the closing count is not printed.
    int wrong = 0;
    if (!bootPath.empty()) {
        Bytes boot;
        // The limit refuses a longer file and the test below a shorter one, so only the exact size
        // gets through.
        if (!ReadInput(bootPath, flash::kBootSize, &boot)) return 2;
        if (boot.size() != flash::kBootSize) {
            std::cerr << "dgflash: " << bootPath << ": a boot area is 262144 bytes, this file has "
                      << boot.size() << "\n";
            return 2;
        }
        uint16_t s = flash::BootStoredSum(boot), c = flash::BootComputedSum(boot);
        std::printf("boot area (version \"%s\"): stored %04X computed %04X %s\n",
                    flash::BootVersion(boot).c_str(), s, c, s == c ? "ok" : "WRONG");
        // The comparison adds 1 when the sums differ and 0 when they agree.
        wrong += s != c;
    }
    if (!romPath.empty()) {
        Bytes rom;
        flash::RomParts parts;
        if (!ReadInput(romPath, flash::kMaxImageFile, &rom)) return 2;
        if (std::string e = flash::SplitRom(rom, &parts); !e.empty()) {
            std::cerr << "dgflash: " << romPath << ": " << e << "\n";
            return 2;
        }
        std::vector<flash::BlockCheck> blocks;
        // recordAt is where the part's record begins: worked out from the image's size for the
        // system image, 0 for both data sets. bytes only refers into parts, which must outlive the
        // loop.
        struct Part {
            const char *name;
            const Bytes &bytes;
            uint32_t recordAt;
        } list[] = {
            {"system image", parts.image, flash::ImageRecordAt(flash::ImageSize(parts.image))},
            {"data set 1", parts.set1, 0},
            {"data set 2", parts.set2, 0},
        };
        for (const Part &p : list) {
            flash::SetInfo info;
            // A count above the limit is one wrong item, not an unusable file, so the remaining
            // parts are still checked. If the record cannot be read, the test is false and
            // CheckSet below deals with the part.
            if (flash::ReadSetv(p.bytes, p.recordAt, &info).empty() &&
                info.count > flash::kMaxSetBlocks) { // the device fails it without summing
                std::printf("%s: its record gives %u blocks; the device counts at most %u WRONG\n",
                            p.name, info.count, flash::kMaxSetBlocks);
                ++wrong;
                continue;
            }
            if (std::string e = flash::CheckSet(p.bytes, p.recordAt, &blocks); !e.empty()) {
                std::cerr << "dgflash: " << romPath << ": " << p.name << ": " << e << "\n";
                return 2;
            }
            wrong += Report(p.name, blocks);
        }
    }
    if (!filesDir.empty()) {
        std::error_code ec;
        // With ec given, a failure to list does not throw: it ends the loop, and the test after
        // the loop tells it from a normal end.
        for (auto it = fs::recursive_directory_iterator(filesDir, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            std::error_code se;
            // is_regular_file follows links, so links need a test of their own. A failed query
            // yields false, and that entry is skipped as not regular. Folders are skipped here
            // too, but the iterator still enters them.
            if (!it->is_regular_file(se) || it->is_symlink(se) ||
                it->path().filename() == sim::kDiskMarker)
                continue;
            SummedFile file;
            if (std::string e = SumFile(it->path().string(), &file); !e.empty()) {
                std::cerr << "dgflash: " << e << "\n";
                return 2;
            }
            // Without a header there is no stored sum to compare, so the file is neither printed
            // nor counted.
            if (!file.hasHeader) continue;
            uint16_t s = file.stored, c = file.sum;
            std::printf("file %s: stored %04X computed %04X %s\n", it->path().string().c_str(), s,
                        c, s == c ? "ok" : "WRONG");
            wrong += s != c;
        }
        // A listing that broke off gives 2, even if the files seen so far were right.
        if (ec) {
            std::cerr << "dgflash: cannot list " << filesDir << ": " << ec.message() << "\n";
            return 2;
        }
    }
    std::printf("%d wrong\n", wrong);
    // The count itself would not do as exit status, which keeps only 8 bits: 256 wrong blocks
    // would look like 0.
    return wrong ? 1 : 0;
}

} // namespace

int main(int argc, char **argv) {
    CLI::App app{"Builds or checks the device's flash image set (boot area, ROM, C: files)"};
    // Exactly one subcommand must be given, so past the build branch below it can only be check.
    app.require_subcommand(1);
    BuildOptions b;
    CLI::App *build = app.add_subcommand("build", "build a consistent set from payload files");
    // Each option writes straight into the variable it names; one that is not given leaves the
    // default there. Only --out has no usable default and is required.
    build->add_option("--out", b.out, "folder for boot.bin, rom.bin and C/")->required();
    build->add_option("--boot", b.boot, "boot code (at most 262128 bytes; generated if absent)");
    build->add_option("--boot-version", b.bootVersion, "boot version text, at most 12 characters");
    build->add_option("--system", b.system, "system image payload (generated if absent)");
    build->add_option("--image-block", b.imageBlock, "block size of the system image's table");
    build->add_option("--data1", b.data1, "payload of data set 1 (generated if absent)");
    build->add_option("--data2", b.data2, "payload of data set 2 (generated if absent)");
    build->add_option("--data-block", b.dataBlock, "block size of the data sets");
    // Bound to a vector, so several files can be given.
    build->add_option("--mf", b.mf, "payload files to store in C:\\DIAG with an M F header");
    build->add_option("--if", b.ifFiles, "payload files to store in C:\\DIAG with an I F header");
    std::string bootPath, romPath, filesDir;
    CLI::App *check = app.add_subcommand("check", "check a set and list every block");
    check->add_option("--boot", bootPath, "boot area file (boot.bin)");
    check->add_option("--rom", romPath, "ROM file (rom.bin)");
    check->add_option("--files", filesDir, "folder of C: whose checksummed files to check");
    // The macro returns from main itself on a parse error or a help request, so the code below
    // runs only with valid options.
    CLI11_PARSE(app, argc, argv);
    // A failed build exits with 2, like a set that cannot be read; 1 is left for check finding
    // wrong sums.
    if (build->parsed()) return Build(b) ? 0 : 2;
    // With no path Check would skip all its parts and report 0 wrong, a success for nothing
    // checked.
    if (bootPath.empty() && romPath.empty() && filesDir.empty()) {
        std::cerr << "dgflash check: give --boot, --rom or --files\n";
        return 2;
    }
    return Check(bootPath, romPath, filesDir);
}
