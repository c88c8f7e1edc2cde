// tests/support/files.cpp - the scratch directory and the byte-for-byte file helpers.
#include "tests/support/files.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "platform/trust.h"

namespace testsupport {

// Gives each test a directory of its own under the system's temporary one and moves the process
// into it, so relative names used by the test and by the helpers below resolve there. SetUp saves
// the old current directory, and TearDown goes back to it before it decides whether to delete the
// scratch one. ClearDirectory and Listing act on whatever directory is current, so they count on
// SetUp having run.
void Scratch::SetUp()
{
    std::random_device random;
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');  // parameterised tests are named "Test/Row"
    // create_directory returns false when the directory already exists, so a name clash draws
    // another random number instead of sharing old files.
    do {
        scratch = std::filesystem::temp_directory_path() / ("tansivex-test-" + name + "-" + std::to_string(random()));
    } while (!std::filesystem::create_directory(scratch));
    previous = std::filesystem::current_path();
    std::filesystem::current_path(scratch);
}

void Scratch::TearDown()
{
    std::filesystem::current_path(previous);
    if (HasFailure()) {
        std::cout << "scratch directory kept: " << scratch.string() << "\n";
        return;
    }
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
}

void WriteFile(const std::filesystem::path& name, std::string_view bytes)
{
    std::ofstream file(name, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file)
        throw std::runtime_error("cannot write " + name.string());
}

std::string ReadFile(const std::filesystem::path& name)
{
    std::ifstream file(name, std::ios::binary);
    if (!file)
        return "<" + name.string() + " cannot be read>";
    std::ostringstream bytes;
    // An empty file makes this insertion set failbit on bytes, yet str() still gives the empty
    // string wanted.
    bytes << file.rdbuf();
    return bytes.str();
}

bool Exists(const std::filesystem::path& name)
{
    return std::filesystem::exists(name);
}

void MakeReadOnly(const std::filesystem::path& name)
{
    using std::filesystem::perms;
    std::filesystem::permissions(name, perms::owner_write | perms::group_write | perms::others_write,
                                 std::filesystem::perm_options::remove);
}

void ClearDirectory()
{
    for (const auto& entry : std::filesystem::directory_iterator("."))
        std::filesystem::remove_all(entry.path());
}

std::vector<std::string> Listing()
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no specified order, so tests can compare the list only once it is
    // sorted.
    std::sort(names.begin(), names.end());
    return names;
}

platform::File OpenStream(std::string_view name, platform::Where where)
{
    return platform::OpenOrStop(name, platform::Access::ReadWrite, where);
}

platform::File CreateText(std::string_view name, platform::Where where)
{
    return platform::OpenOrStop(name, platform::Access::CreateWriteOnly, where);
}

}  // namespace testsupport
