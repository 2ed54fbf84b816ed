#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zip.h>

#include <cstring>
#include <map>
#include <optional>

#include <fmt/format.h>

#include "base/text.hpp"
#include "core/export/reader.hpp"
#include "tests/core/workspace_export_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace orv::core {
namespace {

using namespace export_test;

constexpr std::string_view kGoodManifest = R"({"format":1,"app":"0.3.4","created":1,"items":{"alerts":1},"python":0})";

struct ZipEntry {
    std::string name;
    std::string data;
    bool store = false;           // no compression, so a flipped byte reaches the checksum
    std::uint32_t unix_mode = 0;  // 0: libzip's default attributes
};

void make_zip(const fs::path& file, const std::vector<ZipEntry>& entries) {
    int err = 0;
    zip_t* za = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(za, nullptr);
    for (const auto& e : entries) {
        zip_source_t* src = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
        zip_int64_t i = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(i, 0) << e.name;
        if (e.store) zip_set_file_compression(za, i, ZIP_CM_STORE, 0);
        if (e.unix_mode) zip_file_set_external_attributes(za, i, 0, ZIP_OPSYS_UNIX, e.unix_mode << 16);
    }
    ASSERT_EQ(zip_close(za), 0);
}

void replace_bytes(const fs::path& file, const std::string& from, const std::string& to) {
    std::string bytes = read_file(file);
    for (std::size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + 1))
        bytes.replace(at, from.size(), to);
    write_file(file, bytes);
}

TEST(ExportReader, ReadsSectionsScriptsAndSkipsRefusedScriptNames) {
    test::TempDir dir;
    const fs::path file = dir / "a.orvantis";
    make_zip(file, {{"data/alerts.json", "{}"},
                    {"data/Alerts.json", "x"},
                    {"data/x/alerts.json", "x"},
                    {"data/alerts.JSON", "x"},
                    {"data/alerts.jsox", "x"},
                    {"date/alerts.json", "x"},
                    {"scripts/lib/util.py", "u"},
                    {"scripts/a/./b.py", "b"},
                    {"scripts/../x.py", "1"},
                    {"scripts/C:x.py", "1"},
                    {"scripts/a\\b.py", "1"},
                    {"scripts/.cache/x.py", "1"},
                    {"scripts/./x.py", "1"},
                    {"scripts/x.txt", "1"},
                    {"scripts/x.PY", "1"},
                    {"folder/", ""},
                    {"folder", "f"},  // beside the folder, which is skipped: no second entry of its name
                    {"manifest.json", std::string(kGoodManifest)}});
    auto a = read_import_archive(file);
    ASSERT_TRUE(a) << a.error().text();
    ASSERT_EQ(a->scripts.size(), 2u);
    EXPECT_EQ(a->scripts[0].name, "lib/util.py");
    EXPECT_EQ(a->scripts[1].name, "a/./b.py");
    ASSERT_EQ(a->sections.size(), 1u);
    EXPECT_EQ(a->sections.at(Section::Alerts), "{}");
    EXPECT_EQ(a->manifest.items.at("alerts"), 1u);
}

struct Hostile {
    const char* what;
    std::vector<ZipEntry> entries;
    std::string expected;
    ArchiveLimits limits{};
    std::function<void(const fs::path&)> spoil = nullptr;
};

TEST(ExportReader, RefusesHostileArchivesWithAClearMessage) {
    const std::string damaged = "That file is damaged. Export it again.";
    const std::string too_big = "That file is too big to import.";
    const std::string not_export = "That isn't an Orvantis export file.";
    const ZipEntry manifest{"manifest.json", std::string(kGoodManifest)};
    const std::vector<Hostile> cases = {
        {"a zip bomb over the budget",
         {{"data/alerts.json", std::string(2 << 20, '\0')}, manifest},
         too_big,
         ArchiveLimits{100, 1 << 20, 1 << 20}},
        {"all entries together over the budget",
         {{"scripts/a.py", std::string(600 << 10, 'a')}, {"scripts/b.py", std::string(600 << 10, 'b')}, manifest},
         too_big,
         ArchiveLimits{100, 1 << 20, 1 << 20}},
        {"more entries than allowed",
         {{"scripts/1.py", ""}, {"scripts/2.py", ""}, {"scripts/3.py", ""}, manifest},
         too_big,
         ArchiveLimits{3, 1 << 20, 1 << 20}},
        {"a symbolic link", {{"scripts/a.py", "/etc/passwd", false, 0120777}, manifest}, damaged},
        {"a device entry", {{"scripts/a.py", "", false, 0020644}, manifest}, damaged},
        {"two entries of one name",
         {{"scripts/a.py", "1"}, {"scripts/b.py", "2"}, manifest},
         damaged,
         {},
         [](const fs::path& f) { replace_bytes(f, "scripts/b.py", "scripts/a.py"); }},
        {"a name with a dot piece beside the plain one",
         {{"scripts/x/a.pine", "1"}, {"scripts/x/./a.pine", "2"}, manifest},
         damaged},
        {"a name with a double slash beside the plain one",
         {{"scripts/x/a.pine", "1"}, {"scripts/x//a.pine", "2"}, manifest},
         damaged},
        {"a bad checksum",
         {{"data/alerts.json", "{\"rows\":[],\"settings\":{}}", true}, manifest},
         damaged,
         {},
         [](const fs::path& f) { replace_bytes(f, "{\"rows\":[]", "{\"rows\":[1"); }},
        {"a truncated file",
         {{"data/alerts.json", "{}"}, manifest},
         not_export,
         {},
         [](const fs::path& f) { fs::resize_file(f, fs::file_size(f) - 30); }},
        {"no manifest", {{"data/alerts.json", "{}"}}, not_export},
        {"a manifest from a newer version",
         {{"manifest.json", R"({"format":2,"app":"9","created":1,"items":{}})"}},
         "This file was made by a newer version of Orvantis. Update Orvantis to import it."},
        {"a manifest with a fraction",
         {{"manifest.json", R"({"format":1.5,"app":"9","created":1,"items":{}})"}},
         not_export},
        {"a manifest without created", {{"manifest.json", R"({"format":1,"app":"9","items":{}})"}}, not_export},
        {"a section that is not UTF-8", {{"data/lab.json", "\xff\xfe"}, manifest}, damaged},
        {"plain text", {}, not_export, {}, [](const fs::path& f) { write_file(f, "hello"); }},
        {"a folder in its place",
         {},
         "Couldn't open that file: It is a folder.",
         {},
         [](const fs::path& f) { fs::create_directories(f); }},
        {"a named pipe in its place",
         {},
         "Couldn't open that file: It is not a regular file.",
         {},
         [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        const fs::path file = dir / "x.orvantis";
        if (!c.entries.empty()) make_zip(file, c.entries);
        if (c.spoil) c.spoil(file);
        auto a = read_import_archive(file, c.limits);
        ASSERT_FALSE(a) << c.what;
        EXPECT_EQ(a.error().text(), c.expected) << c.what;
    }
}

std::uint32_t le32(const std::string& b, std::size_t at) {
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}
std::uint16_t le16(const std::string& b, std::size_t at) {
    return std::uint16_t(std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8);
}
void put32(std::string& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xff);
}
void put16(std::string& b, std::size_t at, std::uint16_t v) {
    b[at] = char(v & 0xff);
    b[at + 1] = char(v >> 8);
}

// A small file whose directory lists `copies` entries that all point at the
// same deflated block of `kernel` zero bytes: each inflates honestly, together
// they inflate to copies x kernel.
void make_overlapping_bomb(const fs::path& file, std::size_t kernel, std::size_t copies) {
    make_zip(file, {{"manifest.json", std::string(kGoodManifest)}, {"scripts/k00000.py", std::string(kernel, '\0')}});
    const std::string in = read_file(file);
    const std::size_t eocd = in.rfind(std::string("PK\x05\x06", 4));
    ASSERT_NE(eocd, std::string::npos);
    const std::size_t cd = le32(in, eocd + 16);
    auto record_size = [&](std::size_t at) { return 46u + le16(in, at + 28) + le16(in, at + 30) + le16(in, at + 32); };
    const std::string manifest_record = in.substr(cd, record_size(cd));
    const std::size_t second = cd + manifest_record.size();
    const std::string kernel_record = in.substr(second, record_size(second));
    std::string out = in.substr(0, cd);
    for (std::size_t i = 0; i < copies; ++i) {
        std::string r = kernel_record;
        const std::string name = fmt::format("scripts/k{:05}.py", i);
        r.replace(46, name.size(), name);
        out += r;
    }
    out += manifest_record;
    std::string end = in.substr(eocd, 22);
    put16(end, 8, std::uint16_t(copies + 1));
    put16(end, 10, std::uint16_t(copies + 1));
    put32(end, 12, std::uint32_t(out.size() - cd));
    out += end;
    write_file(file, out);
}

TEST(ExportReader, AnArchiveThatInflatesFarBeyondTheBudgetIsRefusedFromItsDirectory) {
    test::TempDir dir;
    const fs::path bomb = dir / "bomb.orvantis";
    make_overlapping_bomb(bomb, 8u << 20, 1280);  // 10 GiB from a file of a few dozen KB
    EXPECT_LT(fs::file_size(bomb), 200'000u);
    auto a = read_import_archive(bomb);
    ASSERT_FALSE(a);
    // The first entries past what the scripts may hold together end it.
    EXPECT_EQ(a.error().text(), "The scripts in that file are too big to import.");

    // An entry that inflates past the size its directory declares stops there.
    const fs::path liar = dir / "liar.orvantis";
    make_zip(liar, {{"scripts/a.py", std::string(1 << 20, 'a')}, {"manifest.json", std::string(kGoodManifest)}});
    std::string bytes = read_file(liar);
    for (const char* sig : {"PK\x03\x04", "PK\x01\x02"}) {
        const std::size_t at = bytes.find(std::string(sig, 4));
        ASSERT_NE(at, std::string::npos);
        put32(bytes, at + (sig[2] == 3 ? 22 : 24), 100);
    }
    write_file(liar, bytes);
    auto b = read_import_archive(liar);
    ASSERT_FALSE(b);
    EXPECT_EQ(b.error().text(), "That file is damaged. Export it again.");
}

void put64(std::string& b, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) b[at + i] = char((v >> (8 * i)) & 0xff);
}

// Rewrites a small archive's end record in the 64-bit form (as a writer does
// past 65,535 entries), declaring `entries` entries and a directory of
// `directory_bytes` (the real ones when 0).
void make_zip64_end(const fs::path& file, std::uint64_t entries, std::uint64_t directory_bytes) {
    const std::string in = read_file(file);
    const std::size_t eocd = in.rfind(std::string("PK\x05\x06", 4));
    ASSERT_NE(eocd, std::string::npos);
    std::string end64(56, '\0');
    end64.replace(0, 4, "PK\x06\x06");
    put64(end64, 4, 44);
    put16(end64, 12, 45);
    put16(end64, 14, 45);
    put64(end64, 24, entries ? entries : le16(in, eocd + 8));
    put64(end64, 32, entries ? entries : le16(in, eocd + 10));
    put64(end64, 40, directory_bytes ? directory_bytes : le32(in, eocd + 12));
    put64(end64, 48, le32(in, eocd + 16));
    std::string locator(20, '\0');
    locator.replace(0, 4, "PK\x06\x07");
    put64(locator, 8, eocd);
    put32(locator, 16, 1);
    std::string end = in.substr(eocd, 22);
    put16(end, 8, 0xFFFF);
    put16(end, 10, 0xFFFF);
    put32(end, 12, 0xFFFFFFFF);
    put32(end, 16, 0xFFFFFFFF);
    write_file(file, in.substr(0, eocd) + end64 + locator + end);
}

// The end record's counts, plain or 64-bit, are held to the limits before the
// directory is read: a file declaring millions of entries there is refused
// from those few bytes.
TEST(ExportReader, TheCountsOfTheEndRecordAreHeldToTheLimits) {
    const std::string too_big = "That file is too big to import.";
    struct Case {
        const char* what;
        bool wide;  // the 64-bit end record, or the plain one's fields rewritten
        std::uint64_t entries, directory_bytes;
        std::optional<std::string> refusal;
    } cases[] = {
        {"the real counts", true, 0, 0, std::nullopt},
        {"more entries than allowed", true, 1'000'000, 0, too_big},
        {"a directory bigger than its entries may have", true, 0, 30'000'000, too_big},
        {"a plain end record with more entries than allowed", false, 60'000, 0, too_big},
        {"a plain end record with a directory bigger than its entries may have", false, 0, 30'000'000, too_big},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        const fs::path file = dir / "x.orvantis";
        make_zip(file, {{"data/alerts.json", "{\"rows\":[],\"settings\":{}}"},
                        {"manifest.json", std::string(kGoodManifest)}});
        if (c.wide) {
            make_zip64_end(file, c.entries, c.directory_bytes);
        } else {
            std::string bytes = read_file(file);
            const std::size_t eocd = bytes.rfind(std::string("PK\x05\x06", 4));
            ASSERT_NE(eocd, std::string::npos);
            if (c.entries) {
                put16(bytes, eocd + 8, std::uint16_t(c.entries));
                put16(bytes, eocd + 10, std::uint16_t(c.entries));
            }
            if (c.directory_bytes) put32(bytes, eocd + 12, std::uint32_t(c.directory_bytes));
            write_file(file, bytes);
        }
        auto a = read_import_archive(file);
        ASSERT_EQ(a.has_value(), !c.refusal) << c.what << ": " << (a ? "" : a.error().text());
        if (c.refusal) {
            EXPECT_EQ(a.error().text(), *c.refusal) << c.what;
        }
    }
    // A file that is nothing but an end record is held to the same counts.
    test::TempDir dir;
    const fs::path lone = dir / "lone.orvantis";
    std::string end(22, '\0');
    end.replace(0, 4, "PK\x05\x06");
    put16(end, 8, 60'000);
    put16(end, 10, 60'000);
    write_file(lone, end);
    auto a = read_import_archive(lone);
    ASSERT_FALSE(a);
    EXPECT_EQ(a.error().text(), too_big);
}

// The end record is found behind the longest comment a ZIP file may carry, a
// 64-bit end record is looked for when any one of the plain record's fields
// says it is too small, and a directory of exactly the size its entries may
// have is not refused for its size (libzip then finds the lie).
TEST(ExportReader, TheEndRecordIsFoundBehindTheLongestCommentAndAnyOneMarkedField) {
    const std::string too_big = "That file is too big to import.";
    const std::string not_export = "That isn't an Orvantis export file.";
    enum Form { Plain, Wide };
    struct Case {
        const char* what;
        Form form;
        std::uint64_t entries, directory_bytes;
        std::size_t comment;  // bytes of the archive's comment after the end record
        int marked;           // the one plain field left saying "see the 64-bit record": -1 all
        std::string expected;
        // A signature broken: the locator's (no 64-bit record is looked for) or
        // the record's (none where the locator points); libzip judges the plain one.
        enum Broken { None, Locator, Record } broken = None;
        bool fake_end = false;  // the comment's last 21 bytes a signature and 60,000 entries
        // Entries allowed: more than the 65,535 a marked count reads as, where
        // only the 64-bit record's count is too many.
        std::uint64_t allowed = 2;
    } cases[] = {
        {"a plain record behind the longest comment", Plain, 60'000, 0, 65'535, -1, too_big},
        {"a plain directory too big behind the longest comment", Plain, 0, 30'000'000, 65'535, -1, too_big},
        {"a 64-bit record behind the longest comment", Wide, 1'000'000, 0, 65'535, -1, too_big},
        {"a 64-bit record marked by the entry count alone", Wide, 1'000'000, 0, 0, 10, too_big, Case::None, false,
         70'000},
        {"a 64-bit record marked by the directory size alone", Wide, 1'000'000, 0, 0, 12, too_big, Case::None, false,
         70'000},
        {"a 64-bit record marked by the directory offset alone", Wide, 1'000'000, 0, 0, 16, too_big, Case::None, false,
         70'000},
        {"a directory of exactly what two entries may have", Plain, 0, 2 * 1024, 0, -1, not_export},
        {"a directory one byte over what two entries may have", Plain, 0, 2 * 1024 + 1, 0, -1, too_big},
        {"a 64-bit record without its locator", Wide, 1'000'000, 0, 0, -1, not_export, Case::Locator},
        {"a locator pointing at no 64-bit record", Wide, 1'000'000, 0, 0, -1, not_export, Case::Record},
        // Too near the end to start an end record: the one before it is the archive's.
        {"a comment ending in a signature 21 bytes from the end", Plain, 0, 0, 40, -1, "", Case::None, true},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        const fs::path file = dir / "x.orvantis";
        make_zip(file, {{"data/alerts.json", "{\"rows\":[],\"settings\":{}}"},
                        {"manifest.json", std::string(kGoodManifest)}});
        if (c.form == Wide) make_zip64_end(file, c.entries, c.directory_bytes);
        std::string bytes = read_file(file);
        const std::size_t eocd = bytes.size() - 22;
        ASSERT_EQ(bytes.compare(eocd, 4, std::string("PK\x05\x06", 4)), 0) << c.what;
        if (c.form == Plain) {
            if (c.entries) {
                put16(bytes, eocd + 8, std::uint16_t(c.entries));
                put16(bytes, eocd + 10, std::uint16_t(c.entries));
            }
            if (c.directory_bytes) put32(bytes, eocd + 12, std::uint32_t(c.directory_bytes));
        } else if (c.marked >= 0) {
            // The real values back in every field but the marked one.
            put16(bytes, eocd + 8, 2);
            put16(bytes, eocd + 10, 2);
            if (c.marked != 12) put32(bytes, eocd + 12, std::uint32_t(le32(bytes, eocd - 20 - 56 + 40)));
            if (c.marked != 16) put32(bytes, eocd + 16, std::uint32_t(le32(bytes, eocd - 20 - 56 + 48)));
            if (c.marked == 10) put16(bytes, eocd + 10, 0xFFFF);
        }
        if (c.broken == Case::Locator) bytes[eocd - 20 + 3] = '\x08';
        if (c.broken == Case::Record) bytes[eocd - 20 - 56 + 3] = '\x09';
        put16(bytes, eocd + 20, std::uint16_t(c.comment));
        std::string comment(c.comment, 'c');
        if (c.fake_end) {
            std::string fake(21, '\0');
            fake.replace(0, 4, "PK\x05\x06");
            put16(fake, 8, 60'000);
            put16(fake, 10, 60'000);
            comment.replace(comment.size() - fake.size(), fake.size(), fake);
        }
        write_file(file, bytes + comment);
        auto a = read_import_archive(file, ArchiveLimits{c.allowed, 1 << 20, 1 << 20});
        EXPECT_EQ(a ? std::string() : a.error().text(), c.expected) << c.what;
    }
}

// The manifest is read to its limit and no further: one that fills the limit
// exactly is whole, one a byte longer is cut there and so is no manifest.
// Whitespace may follow its value, nothing else.
TEST(ExportReader, AManifestIsReadToItsLimitAndNoFurther) {
    ArchiveLimits limits;
    limits.manifest_bytes = 200;
    const std::string json(kGoodManifest);
    for (std::size_t size : {std::size_t(200), std::size_t(201)}) {
        test::TempDir dir;
        const fs::path file = dir / "x.orvantis";
        make_zip(file, {{"manifest.json", std::string(size - json.size(), ' ') + json}});
        auto m = open_export_archive(file, limits);
        if (size == 200) {
            EXPECT_TRUE(m) << m.error().text();
        } else {
            ASSERT_FALSE(m);
            EXPECT_EQ(m.error().text(), "That isn't an Orvantis export file.");
        }
    }
    for (const std::string& tail : {std::string(" \n\t"), std::string(" x"), std::string("{}")}) {
        test::TempDir dir;
        const fs::path file = dir / "x.orvantis";
        make_zip(file, {{"manifest.json", json + tail}});
        auto m = open_export_archive(file);
        EXPECT_EQ(m ? std::string() : m.error().text(), tail == " \n\t" ? "" : "That isn't an Orvantis export file.")
            << "followed by \"" << tail << "\"";
    }
}

// The names of the entries, each with the record a directory keeps beside
// it, are held to what a directory of that many entries may hold: exactly
// that is taken, one byte more refused, a first name longer than a record too.
TEST(ExportReader, EntryNamesAreHeldToWhatTheirDirectoryMayHold) {
    ArchiveLimits two;
    two.entries = 2;
    // 46 bytes of record beside each name, 1,024 bytes an entry.
    const std::string exact(1024 - 46, 'n');
    EntryBudget fits(two);
    EXPECT_FALSE(fits.add(exact, 0));
    EXPECT_FALSE(fits.add(exact + "", 0));
    EntryBudget over(two);
    EXPECT_FALSE(over.add(exact, 0));
    const auto refused = over.add(exact + "n", 0);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind, EntryRefusal::Kind::Names);
}

// An entry of `size` zero bytes made while the archive is written, so a test
// holds none of it in memory.
struct Zeros {
    std::uint64_t size = 0, at = 0;
};

zip_int64_t zeros_source(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* z = static_cast<Zeros*>(state);
    switch (cmd) {
        case ZIP_SOURCE_OPEN: z->at = 0; return 0;
        case ZIP_SOURCE_READ: {
            const zip_uint64_t n = std::min<zip_uint64_t>(len, z->size - z->at);
            std::memset(data, 0, n);
            z->at += n;
            return zip_int64_t(n);
        }
        case ZIP_SOURCE_CLOSE: return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->size = z->size;
            st->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR: std::memset(data, 0, 2 * sizeof(int)); return 2 * sizeof(int);
        case ZIP_SOURCE_FREE: delete z; return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default: return -1;
    }
}

struct BigEntry {
    std::string name;
    std::uint64_t size = 0;
};

// An archive with a good manifest and entries of honest sizes, all zeros.
// Each size is deflated once, into a kernel archive beside `file`, and its
// compressed bytes are copied for every entry of that size.
void make_big_zip(const fs::path& file, const std::vector<BigEntry>& entries) {
    std::map<std::uint64_t, zip_t*> kernels;
    for (const auto& e : entries) {
        if (kernels.contains(e.size)) continue;
        const fs::path kernel = file.string() + "." + std::to_string(e.size) + ".kernel";
        int err = 0;
        zip_t* k = zip_open(kernel.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        ASSERT_NE(k, nullptr);
        zip_source_t* src = zip_source_function(k, zeros_source, new Zeros{e.size, 0});
        ASSERT_NE(src, nullptr);
        ASSERT_EQ(zip_file_add(k, "k", src, 0), 0);
        zip_set_file_compression(k, 0, ZIP_CM_DEFLATE, 1);
        ASSERT_EQ(zip_close(k), 0);
        kernels[e.size] = zip_open(kernel.c_str(), ZIP_RDONLY, &err);
        ASSERT_NE(kernels[e.size], nullptr);
    }
    int err = 0;
    zip_t* za = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(za, nullptr);
    zip_source_t* manifest = zip_source_buffer(za, kGoodManifest.data(), kGoodManifest.size(), 0);
    ASSERT_GE(zip_file_add(za, "manifest.json", manifest, ZIP_FL_ENC_UTF_8), 0);
    for (const auto& e : entries) {
        zip_source_t* src = zip_source_zip(za, kernels[e.size], 0, ZIP_FL_COMPRESSED, 0, -1);
        ASSERT_NE(src, nullptr) << zip_strerror(za);
        ASSERT_GE(zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_UTF_8), 0) << e.name;
    }
    ASSERT_EQ(zip_close(za), 0) << zip_strerror(za);
    for (auto& [size, k] : kernels) zip_discard(k);
}

// The fault this guards: a file of a few MB holding one honest layouts
// entry just under the whole budget was inflated whole (a GiB held, half a
// minute) before the layouts failed to read; 1,000 scripts of 1 MB were all
// taken and written. Both are refused from the directory, inflating nothing.
TEST(ExportReader, ASectionOrScriptsBeyondWhatTheirLoadersTakeAreRefusedFromTheDirectory) {
    test::TempDir dir;
    const fs::path layouts = dir / "layouts.orvantis";
    make_big_zip(layouts, {{"data/layouts.json", (std::uint64_t(1) << 30) - 4096}});
    EXPECT_LT(fs::file_size(layouts), 8'000'000u);
    auto a = read_import_archive(layouts);
    ASSERT_FALSE(a);
    EXPECT_EQ(a.error().text(), "The layouts in that file are too big to import.");

    const fs::path scripts = dir / "scripts.orvantis";
    std::vector<BigEntry> many;
    for (int i = 0; i < 1000; ++i) many.push_back({fmt::format("scripts/s{:04}.pine", i), 1'000'000});
    make_big_zip(scripts, many);
    auto b = read_import_archive(scripts);
    ASSERT_FALSE(b);
    EXPECT_EQ(b.error().text(), "The scripts in that file are too big to import.");
}

// Each section is held to its own bound and each script to a script's, by the
// sizes the directory declares: an entry that is also damaged is refused for
// its size, so nothing was inflated to find that out.
TEST(ExportReader, EachSectionAndEachScriptIsHeldToItsOwnBound) {
    ArchiveLimits tight;
    tight.section_bytes.fill(100);
    tight.script_bytes = 100;
    tight.scripts_bytes = 150;
    const ZipEntry manifest{"manifest.json", std::string(kGoodManifest)};
    for (Section s : all_sections) {
        const std::string name = "data/" + std::string(section_name(s)) + ".json";
        const std::string label = base::to_lower(section_label(s));
        struct Case {
            std::string what, data;
            bool damaged;
            std::string expected;  // empty: read
        } cases[] = {
            {"at its bound", std::string(100, ' '), false, ""},
            {"one byte over", std::string(101, ' '), false, "The " + label + " in that file are too big to import."},
            {"over and damaged", std::string(101, ' '), true, "The " + label + " in that file are too big to import."},
        };
        for (const auto& c : cases) {
            test::TempDir dir;
            const fs::path file = dir / "x.orvantis";
            make_zip(file, {{name, c.data, true}, manifest});
            if (c.damaged) replace_bytes(file, std::string(50, ' '), std::string(50, 'x'));
            auto a = read_import_archive(file, tight);
            EXPECT_EQ(a ? std::string() : a.error().text(), c.expected) << name << ": " << c.what;
        }
    }
    struct ScriptCase {
        std::string what;
        std::vector<ZipEntry> entries;
        std::string expected;
    } cases[] = {
        {"scripts within both bounds",
         {{"scripts/a.py", std::string(100, 'a')}, {"scripts/b.py", std::string(50, 'b')}},
         ""},
        {"one script over a script's bound",
         {{"scripts/lib/a.py", std::string(101, 'a')}},
         "The script lib/a.py in that file is too big to import."},
        {"the scripts together over theirs",
         {{"scripts/a.py", std::string(100, 'a')}, {"scripts/b.py", std::string(51, 'b')}},
         "The scripts in that file are too big to import."},
        // Refused names are not written, so they do not fill the scripts folder.
        {"a refused name beyond both",
         {{"scripts/a.py", std::string(100, 'a')}, {"scripts/x.txt", std::string(500, 'x')}},
         ""},
    };
    for (auto& c : cases) {
        test::TempDir dir;
        const fs::path file = dir / "x.orvantis";
        c.entries.push_back(manifest);
        make_zip(file, c.entries);
        auto a = read_import_archive(file, tight);
        EXPECT_EQ(a ? std::string() : a.error().text(), c.expected) << c.what;
    }
}

// A directory that declares a section or a script smaller than it inflates
// is still caught while its bytes stream.
TEST(ExportReader, AnEntryInflatingPastItsDeclaredSizeIsDamaged) {
    for (const char* name : {"scripts/a.py", "data/layouts.json", "notes/other.bin"}) {
        test::TempDir dir;
        const fs::path liar = dir / "liar.orvantis";
        make_zip(liar, {{name, std::string(1 << 20, 'a')}, {"manifest.json", std::string(kGoodManifest)}});
        std::string bytes = read_file(liar);
        for (const char* sig : {"PK\x03\x04", "PK\x01\x02"}) {
            const std::size_t at = bytes.find(std::string(sig, 4));
            ASSERT_NE(at, std::string::npos);
            put32(bytes, at + (sig[2] == 3 ? 22 : 24), 100);
        }
        write_file(liar, bytes);
        auto b = read_import_archive(liar);
        ASSERT_FALSE(b) << name;
        EXPECT_EQ(b.error().text(), "That file is damaged. Export it again.") << name;
    }
}

TEST(ExportReader, ExactlyTheLimitsAreRead) {
    test::TempDir dir;
    const fs::path file = dir / "x.orvantis";
    const std::string manifest(kGoodManifest);
    make_zip(file, {{"scripts/a.py", std::string(100, 'a')}, {"manifest.json", manifest}});
    auto a = read_import_archive(file, ArchiveLimits{2, 100 + manifest.size(), 1 << 20});
    EXPECT_TRUE(a) << a.error().text();
    auto b = read_import_archive(file, ArchiveLimits{2, 99 + manifest.size(), 1 << 20});
    ASSERT_FALSE(b);
    EXPECT_EQ(b.error().text(), "That file is too big to import.");
}

TEST(ExportReader, ScriptEntryNames) {
    struct Case {
        std::string_view name;
        bool accepted;
    } cases[] = {
        {"lib/util.py", true}, {"a/./b.py", true},     {"a//b.py", true},      {"x.pine", true},
        {"", false},           {"../x.py", false},     {"a/../x.py", false},   {"C:x.py", false},
        {"a\\b.py", false},    {".cache/x.py", false}, {"./x.py", false},      {"x.txt", false},
        {"x.PY", false},       {"/etc/x.py", false},   {"//host/x.py", false}, {std::string_view("a\0.py", 5), false},
        {".py", false},        {"a:x.py", false},      {"z:x.py", false},      {"A:x.py", false},
        {"Z:x.py", false},     {"1:x.py", true},       {"@:x.py", true},       {"[:x.py", true},
        {"`:x.py", true},      {"{:x.py", true},
    };
    for (const auto& c : cases) EXPECT_EQ(checked_script_entry_name(c.name).has_value(), c.accepted) << c.name;
}

}  // namespace
}  // namespace orv::core
