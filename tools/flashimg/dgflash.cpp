// dgflash: builds a consistent flash image set for the device (boot area with its version
// and stored sum, ROM with the system image and its block table and the two data-ROM sets,
// checksummed sample files for C:) from payload files, or checks a set and names every
// block whose sum is wrong. dgsim loads the set with nand.boot_image, rom.image and disk.C.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "flash/flash_image.h"

namespace fs = std::filesystem;
namespace flash = sim::flash;
using flash::Bytes;

namespace {

bool ReadInput(const std::string &path, Bytes *out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "dgflash: cannot open " << path << "\n";
        return false;
    }
    // Through the stream buffer in blocks: a ROM is megabytes, byte by byte is slow.
    std::ostringstream whole;
    whole << in.rdbuf();
    const std::string &bytes = whole.str();
    out->assign(bytes.begin(), bytes.end());
    return true;
}

bool WriteOutput(const fs::path &path, const Bytes &data) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(data.data()), static_cast<long>(data.size()));
    if (!out) {
        std::cerr << "dgflash: cannot write " << path.string() << "\n";
        return false;
    }
    std::cout << "  wrote " << path.string() << " (" << data.size() << " bytes)\n";
    return true;
}

// A payload from its file, or the generated one when no file is given.
bool Payload(const std::string &path, size_t size, uint32_t seed, Bytes *out) {
    if (path.empty()) {
        *out = flash::PseudoRandom(size, seed);
        return true;
    }
    return ReadInput(path, out);
}

bool Fail(const std::string &what, const std::string &why) {
    std::cerr << "dgflash: " << what << ": " << why << "\n";
    return false;
}

struct BuildOptions {
    std::string out, boot, bootVersion = "V1.00", system, data1, data2;
    uint32_t imageBlock = 0x10000, dataBlock = 0x200000;
    std::vector<std::string> mf, ifFiles;
};

bool Build(const BuildOptions &o) {
    Bytes payload, boot, image, set1, set2, rom;
    std::cout << "boot area\n";
    if (!Payload(o.boot, flash::kBootPayloadMax - 0x1000, 0xB0070001, &payload)) return false;
    if (std::string e = flash::BuildBoot(payload, o.bootVersion, &boot); !e.empty())
        return Fail(o.boot.empty() ? "boot area" : o.boot, e);
    std::cout << "system image\n";
    if (!Payload(o.system, flash::kImageMax - flash::kImageHeaderSize - flash::kImageTrailer,
                 0x1A6E0001, &payload))
        return false;
    if (std::string e = flash::BuildImage(payload, o.imageBlock, &image); !e.empty())
        return Fail(o.system.empty() ? "system image" : o.system, e);
    std::cout << "data sets\n";
    if (!Payload(o.data1, 2 * 0x200000 + 0x1234 - 108, 0xDA7A0001, &payload)) return false;
    if (std::string e = flash::BuildDataSet(payload, o.dataBlock, &set1); !e.empty())
        return Fail(o.data1.empty() ? "data set 1" : o.data1, e);
    if (!Payload(o.data2, 2 * 0x200000 - 104, 0xDA7A0002, &payload)) return false;
    if (std::string e = flash::BuildDataSet(payload, o.dataBlock, &set2); !e.empty())
        return Fail(o.data2.empty() ? "data set 2" : o.data2, e);
    if (std::string e = flash::BuildRom(image, set1, set2, &rom); !e.empty()) return Fail("ROM", e);
    fs::path out(o.out);
    if (!WriteOutput(out / "boot.bin", boot) || !WriteOutput(out / "rom.bin", rom)) return false;
    std::vector<std::pair<std::string, const char *>> files;
    for (const auto &f : o.mf)
        files.emplace_back(f, "MF");
    for (const auto &f : o.ifFiles)
        files.emplace_back(f, "IF");
    if (files.empty())
        for (const flash::SampleFile &s : flash::SampleFiles()) {
            std::string rel = s.path.substr(1);
            for (char &c : rel)
                if (c == '\\') c = '/';
            if (!WriteOutput(out / "C" / rel, s.data)) return false;
        }
    for (const auto &[path, kind] : files) {
        Bytes data;
        if (!ReadInput(path, &data)) return false;
        if (!WriteOutput(out / "C" / "DIAG" / fs::path(path).filename(),
                         flash::BuildSumFile(kind, data)))
            return false;
    }
    std::cout << "load it with: dgsim --set nand.boot_image=" << (out / "boot.bin").string()
              << " --set rom.image=" << (out / "rom.bin").string()
              << " --set disk.C=" << (out / "C").string() << "\n";
    return true;
}

// Prints one line per block; counts the wrong ones.
int Report(const std::string &part, const std::vector<flash::BlockCheck> &blocks) {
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
    int wrong = 0;
    if (!bootPath.empty()) {
        Bytes boot;
        if (!ReadInput(bootPath, &boot)) return 2;
        if (boot.size() != flash::kBootSize) {
            std::cerr << "dgflash: " << bootPath << ": a boot area is 262144 bytes, this file has "
                      << boot.size() << "\n";
            return 2;
        }
        uint16_t s = flash::BootStoredSum(boot), c = flash::BootComputedSum(boot);
        std::printf("boot area (version \"%s\"): stored %04X computed %04X %s\n",
                    flash::BootVersion(boot).c_str(), s, c, s == c ? "ok" : "WRONG");
        wrong += s != c;
    }
    if (!romPath.empty()) {
        Bytes rom;
        flash::RomParts parts;
        if (!ReadInput(romPath, &rom)) return 2;
        if (std::string e = flash::SplitRom(rom, &parts); !e.empty()) {
            std::cerr << "dgflash: " << romPath << ": " << e << "\n";
            return 2;
        }
        std::vector<flash::BlockCheck> blocks;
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
            if (std::string e = flash::CheckSet(p.bytes, p.recordAt, &blocks); !e.empty()) {
                std::cerr << "dgflash: " << romPath << ": " << p.name << ": " << e << "\n";
                return 2;
            }
            wrong += Report(p.name, blocks);
        }
    }
    if (!filesDir.empty()) {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(filesDir, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (!it->is_regular_file()) continue;
            Bytes data;
            if (!ReadInput(it->path().string(), &data)) return 2;
            if (!flash::HasSumHeader(data)) continue;
            uint16_t s = flash::FileStoredSum(data), c = flash::Sum16(data);
            std::printf("file %s: stored %04X computed %04X %s\n", it->path().string().c_str(), s,
                        c, s == c ? "ok" : "WRONG");
            wrong += s != c;
        }
        if (ec) {
            std::cerr << "dgflash: cannot list " << filesDir << ": " << ec.message() << "\n";
            return 2;
        }
    }
    std::printf("%d wrong\n", wrong);
    return wrong ? 1 : 0;
}

} // namespace

int main(int argc, char **argv) {
    CLI::App app{"Builds or checks the device's flash image set (boot area, ROM, C: files)"};
    app.require_subcommand(1);
    BuildOptions b;
    CLI::App *build = app.add_subcommand("build", "build a consistent set from payload files");
    build->add_option("--out", b.out, "folder for boot.bin, rom.bin and C/")->required();
    build->add_option("--boot", b.boot, "boot code (at most 262128 bytes; generated if absent)");
    build->add_option("--boot-version", b.bootVersion, "boot version text, at most 12 characters");
    build->add_option("--system", b.system, "system image payload (generated if absent)");
    build->add_option("--image-block", b.imageBlock, "block size of the system image's table");
    build->add_option("--data1", b.data1, "payload of data set 1 (generated if absent)");
    build->add_option("--data2", b.data2, "payload of data set 2 (generated if absent)");
    build->add_option("--data-block", b.dataBlock, "block size of the data sets");
    build->add_option("--mf", b.mf, "payload files to store in C:\\DIAG with an M F header");
    build->add_option("--if", b.ifFiles, "payload files to store in C:\\DIAG with an I F header");
    std::string bootPath, romPath, filesDir;
    CLI::App *check = app.add_subcommand("check", "check a set and list every block");
    check->add_option("--boot", bootPath, "boot area file (boot.bin)");
    check->add_option("--rom", romPath, "ROM file (rom.bin)");
    check->add_option("--files", filesDir, "folder of C: whose checksummed files to check");
    CLI11_PARSE(app, argc, argv);
    if (build->parsed()) return Build(b) ? 0 : 2;
    if (bootPath.empty() && romPath.empty() && filesDir.empty()) {
        std::cerr << "dgflash check: give --boot, --rom or --files\n";
        return 2;
    }
    return Check(bootPath, romPath, filesDir);
}
