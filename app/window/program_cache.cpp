#include "app/window/program_cache.hpp"

#include "base/regular_file.hpp"
#include "base/text.hpp"

#include <cstring>

namespace orv::app {

namespace {

// The file's first bytes; the number changes with the layout below.
constexpr std::string_view kProgramCacheMagic = "ORVGLPB1";
// Far beyond a program of two shaders (a few kilobytes); a larger part is not ours.
constexpr std::size_t kMaxKeyBytes = 4096;
constexpr std::size_t kMaxBinaryBytes = 1024 * 1024;
constexpr std::size_t kMaxProgramCacheBytes = kProgramCacheMagic.size() + 4 + kMaxKeyBytes + 8 + kMaxBinaryBytes + 8;

void put32(std::string& out, std::uint32_t value) { out.append(reinterpret_cast<const char*>(&value), sizeof value); }

// Takes a value off the front of `in`; false when `in` is too short.
template <class T>
bool take(std::string_view& in, T& value) {
    if (in.size() < sizeof value) return false;
    std::memcpy(&value, in.data(), sizeof value);
    in.remove_prefix(sizeof value);
    return true;
}

}  // namespace

std::string program_cache_bytes(std::string_view key, const KeptProgram& program) {
    std::string out(kProgramCacheMagic);
    put32(out, std::uint32_t(key.size()));
    out.append(key);
    put32(out, program.format);
    put32(out, std::uint32_t(program.binary.size()));
    out.append(program.binary);
    // The check against a file cut short or damaged, not against a forged one
    // (the driver checks its binary itself).
    const std::uint64_t sum = base::fnv1a(out);
    out.append(reinterpret_cast<const char*>(&sum), sizeof sum);
    return out;
}

std::optional<KeptProgram> parse_program_cache(std::string_view bytes, std::string_view key) {
    if (bytes.size() < sizeof(std::uint64_t) || bytes.size() > kMaxProgramCacheBytes) return std::nullopt;
    std::uint64_t sum = 0;
    std::memcpy(&sum, bytes.data() + bytes.size() - sizeof sum, sizeof sum);
    std::string_view in = bytes.substr(0, bytes.size() - sizeof sum);
    if (base::fnv1a(in) != sum || !in.starts_with(kProgramCacheMagic)) return std::nullopt;
    in.remove_prefix(kProgramCacheMagic.size());
    std::uint32_t key_size = 0, binary_size = 0;
    KeptProgram program;
    if (!take(in, key_size) || key_size > kMaxKeyBytes || in.size() < key_size || in.substr(0, key_size) != key)
        return std::nullopt;
    in.remove_prefix(key_size);
    if (!take(in, program.format) || !take(in, binary_size) || binary_size == 0 || binary_size > kMaxBinaryBytes ||
        in.size() != binary_size)
        return std::nullopt;
    program.binary = std::string(in);
    return program;
}

std::optional<KeptProgram> read_program_cache(const std::filesystem::path& file, std::string_view key) {
    if (file.empty()) return std::nullopt;
    // Kept in the workspace folder itself.
    const auto bytes = base::read_own_file(file.parent_path(), file, kMaxProgramCacheBytes);
    if (!bytes) return std::nullopt;
    return parse_program_cache(*bytes, key);
}

void write_program_cache(const std::filesystem::path& file, std::string_view key, const KeptProgram& program) {
    if (file.empty() || program.binary.empty() || program.binary.size() > kMaxBinaryBytes || key.size() > kMaxKeyBytes)
        return;
    const std::string bytes = program_cache_bytes(key, program);
    // A cache: one that can't be kept is compiled again at the next start.
    (void)base::write_own_file(file.parent_path(), file, bytes);
}

}  // namespace orv::app
