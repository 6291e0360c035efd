// The typed key helpers (core/keys.h): each kind of value takes what it should and refuses
// the rest in the one message form; a script's relative path value starts in its folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/keys.h"
#include "device.h"
#include "run_setup.h"

namespace {

// Storage behind the keys that Keys() registers. The callbacks read and write these members, so a
// value set through the registry lands here and a read-back comes from here.
struct Fields {
    long long number = 0, hex = 0;
    size_t word = 0;
    std::string text, path;
};

// The callbacks capture f by reference and the text key keeps the address of f.text, so f must
// outlive the returned registry. The tests declare Fields before the registry, which makes the
// registry go first at scope end.
sim::Registry Keys(Fields &f) {
    sim::Registry r;
    sim::AddRangeKey(
        r, "range", -2, 9, [&f] { return f.number; }, [&f](long long v) { f.number = v; });
    sim::AddHexKey(
        r, "hex", 0, 0xFFFF, 4, [&f] { return f.hex; }, [&f](long long v) { f.hex = v; },
        "a 16-bit word");
    // An enum key hands its setter the position in the list, not the word: "slow" stores 1, and
    // the initial 0 reads as "off".
    sim::AddEnumKey(
        r, "enum", {"off", "slow", "fast"}, [&f] { return f.word; },
        [&f](size_t i) { f.word = i; });
    sim::AddTextKey(r, "text", &f.text, 4);
    sim::AddPathKey(
        r, "path", [&f] { return f.path; },
        [&f](const std::string &v) -> std::string {
            // The setter's return value is the error text, so an empty string accepts the path.
            f.path = v;
            return {};
        });
    return r;
}

TEST(Keys, EachKindTakesItsValuesAndRefusesTheRestInOneForm) {
    // A null readBack marks a value that must be refused. The limits are tried from both sides
    // where it matters: 9 passes and 10 fails for the range, and 65536 is one more than 0xFFFF.
    // The accepted 0x1F reads back as 0x001F, padded to the four digits given to AddHexKey.
    const struct {
        const char *key, *value, *error, *readBack;
    } cases[] = {
        {"range", "9", "", "9"},
        {"range", "-2", "", "-2"},
        {"range", "10", "expected -2..9, got '10'", nullptr},
        {"range", "x", "expected a number, got 'x'", nullptr},
        {"hex", "0x1F", "", "0x001F"},
        {"hex", "65536", "expected a 16-bit word, got '65536'", nullptr},
        {"enum", "slow", "", "slow"},
        {"enum", "SLOW", "expected off, slow or fast, got 'SLOW'", nullptr},
        {"text", "abcd", "", "abcd"},
        {"text", "abcde", "expected at most 4 characters, got 'abcde'", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        // Fresh fields and a fresh registry for each case, so no earlier value can satisfy a
        // read-back.
        Fields f;
        sim::Registry r = Keys(f);
        std::string e = r.set(c.key, c.value);
        if (c.readBack) {
            EXPECT_EQ(e, "");
            EXPECT_EQ(r.get(c.key), c.readBack);
        } else {
            EXPECT_NE(e.find(c.error), std::string::npos) << e;
        }
    }
}

TEST(Keys, OnlyPathKeysTakePaths) {
    Fields f;
    sim::Registry r = Keys(f);
    EXPECT_TRUE(r.takesPath("path"));
    EXPECT_FALSE(r.takesPath("text"));
    sim::Device d;
    EXPECT_TRUE(d.registry.takesPath("disk.C"));
}

TEST(Keys, AScriptsRelativePathStartsInItsFolder) {
    sim::Device d;
    // Puts the key in args[0] and the value in args[1], the argument that AnchorScriptPaths may
    // rewrite. dir is left as it is by default.
    auto set = [](const std::string &key, const std::string &value) {
        sim::Command c;
        c.name = "set";
        c.args = {key, value};
        return c;
    };
    std::vector<sim::Command> commands = {set("disk.C", "data/bad_fs"),
                                          set("disk.C", "/abs/folder"), set("tad.name", "data/x")};
    sim::AnchorScriptPaths(&commands, d.registry, "/scripts");
    EXPECT_EQ(commands[0].args[1], "/scripts/data/bad_fs");
    EXPECT_EQ(commands[1].args[1], "/abs/folder");
    EXPECT_EQ(commands[2].args[1], "data/x"); // not a path key
    // A line of an included script starts in that script's folder.
    commands = {set("disk.C", "data/bad_fs")};
    // The command's own dir wins over the folder passed in the call, so the result lies under
    // /scripts/lib, not /scripts.
    commands[0].dir = "/scripts/lib";
    sim::AnchorScriptPaths(&commands, d.registry, "/scripts");
    EXPECT_EQ(commands[0].args[1], "/scripts/lib/data/bad_fs");
}

// The card slots' keys are typed keys too: what they refuse is said in the same form.
TEST(Keys, CardKeysTakeTheirValuesAndRefuseTheRestInOneForm) {
    // The refused values miss by little: 0x100 is 256, one past 255, and "SD004G" has six
    // characters where five fit. Errors are matched as substrings, so the card.A.type text can
    // stop at "got".
    const struct {
        const char *key, *value, *error, *readBack;
    } cases[] = {
        {"card.A", "masked", "", "masked"},
        {"card.A", "gone", "expected none, present or masked, got 'gone'", nullptr},
        {"card.A.size", "100", "expected the card's size in bytes (512 .. 2^42), got '100'",
         nullptr},
        {"card.A.type", "floppy", "expected sd, mmc, sdhc, other or a type code 0..65535, got",
         nullptr},
        {"card.A.cid", "12", "expected 32 hex digits, got '12'", nullptr},
        {"card.A.mid", "0x12", "", "0x12"},
        {"card.A.mid", "0x100", "expected 0..255, got '0x100'", nullptr},
        {"card.A.pnm", "SD04G", "", "SD04G"},
        {"card.A.pnm", "SD004G", "expected at most 5 printable characters, got 'SD004G'", nullptr},
        {"card.A.oid", "D", "expected an SD card's OEM/application ID: 2 characters, got 'D'",
         nullptr},
        {"card.A.date", "1999-01", "expected YYYY-MM (years 2000..2255), got '1999-01'", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        sim::Device d;
        std::string e = d.registry.set(c.key, c.value);
        if (c.readBack) {
            EXPECT_EQ(e, "");
            EXPECT_EQ(d.registry.get(c.key), c.readBack);
        } else {
            EXPECT_NE(e.find(c.error), std::string::npos) << e;
        }
    }
}

} // namespace
