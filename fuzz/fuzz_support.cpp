// fuzz/fuzz_support.cpp - decoding a search from fuzz input, and the scratch directory.
#include "fuzz/fuzz_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>

namespace fuzz {
namespace {

// Byte 0 is taken modulo this, and the catalogue's rows come first. With 12 rows the values 12 to
// 15 are left for the four match rules; a 13th row would leave Anywhere undrawn.
constexpr std::size_t OwnRules = 16;
constexpr std::size_t LongestKey = 64;
constexpr std::uint8_t AnyKeyLength = 128;
constexpr std::size_t HeaderBytes = 5;

// At namespace scope because an exit handler takes no arguments.
std::filesystem::path scratch;

void RemoveScratch()
{
    std::error_code ignored;
    // Windows will not remove a directory that is still current, so the process leaves it first.
    std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
    std::filesystem::remove_all(scratch, ignored);
}

}  // namespace

bool ReadSearch(std::string_view input, Search& search)
{
    // At least one byte must follow the header, or the key would be empty.
    if (input.size() <= HeaderBytes)
        return false;
    // Plain char may be signed, and a negative byte would spoil the remainders below.
    const auto byte = [input](std::size_t at) { return static_cast<std::uint8_t>(input[at]); };
    const std::size_t choice = byte(0) % OwnRules;
    if (choice < pruner::LogTypes.size()) {
        search.rule = pruner::LogTypes[choice];
    } else {
        const auto matchRule = static_cast<pruner::MatchRule>(choice - pruner::LogTypes.size());
        search.rule = {"FUZZ", {}, matchRule, static_cast<std::uint16_t>(1 + byte(1) % 16), 0};
    }
    std::size_t keyLength = 1 + byte(2) % LongestKey;
    const bool window = search.rule.matchRule == pruner::MatchRule::Window;
    // From 128 up the key's length ignores the row's window: byte 200 gives 1 + 200 % 64 = 9.
    if (window && search.rule.windowCount > 0 && byte(2) < AnyKeyLength)
        keyLength = search.rule.windowCount;
    const std::string_view rest = input.substr(HeaderBytes);
    search.key = std::string(rest.substr(0, keyLength));
    // Set only now, since a short input cuts the key: with 3 bytes left and 20 asked for, key and
    // window are both 3 wide and the text is empty.
    if (window && search.rule.windowCount == 0)
        search.rule.windowCount = static_cast<std::uint16_t>(search.key.size());
    search.sizes[0] = byte(3);
    search.sizes[1] = byte(4);
    search.text = rest.substr(search.key.size());
    return !search.key.empty();
}

std::string_view AsText(const std::uint8_t* data, std::size_t size)
{
    return std::string_view(reinterpret_cast<const char*>(data), size);
}

void Mismatch(std::string_view what)
{
    std::cerr << "mismatch: " << what << '\n';
    // abort runs no exit handlers, so the scratch files remain after a mismatch.
    std::abort();
}

void EnterScratchDirectory()
{
    std::random_device random;
    // The targets use fixed file names, so processes running side by side need separate
    // directories.
    scratch = std::filesystem::temp_directory_path() / ("tansivex-fuzz-" + std::to_string(random()));
    std::filesystem::create_directory(scratch);
    std::filesystem::current_path(scratch);
    std::atexit(RemoveScratch);
}

void WriteBytes(const std::string& name, std::string_view bytes)
{
    // Binary mode keeps line ends and Ctrl-Z bytes as given.
    std::ofstream file(name, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file)
        std::abort();
}

std::string ReadBytes(const std::string& name)
{
    // A file that does not open reads as empty.
    std::ifstream file(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace fuzz
