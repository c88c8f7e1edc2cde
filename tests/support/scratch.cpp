// tests/support/scratch.cpp - the scratch directory and the byte-for-byte file helpers.
#include "scratch.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace testsupport {

namespace {

// Puts each test in a randomly named directory and reads or writes whole files in binary, so CR LF
// passes through unchanged. SetUp records the former current directory, which TearDown restores
// before removing the scratch tree. Both readers share ReadAll and differ only in how they treat a
// file that does not open.
std::string ReadAll(std::ifstream& file)
{
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace

void Scratch::SetUp()
{
    std::random_device random;
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');  // parameterised tests are named "Test/Row"
    scratch = std::filesystem::temp_directory_path() / ("tansivex-test-" + name + "-" + std::to_string(random()));
    std::filesystem::create_directory(scratch);
    previous = std::filesystem::current_path();
    std::filesystem::current_path(scratch);
}

void Scratch::TearDown()
{
    std::filesystem::current_path(previous);
    // Taking an error code keeps a failed removal from throwing out of TearDown.
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
}

void WriteBytes(const std::filesystem::path& name, std::string_view bytes)
{
    std::ofstream file(name, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file)
        throw std::runtime_error("cannot write " + name.string());
}

std::string ReadBytes(const std::filesystem::path& name)
{
    // With no open file the iterators are at their end at once, so the result is empty.
    std::ifstream file(name, std::ios::binary);
    return ReadAll(file);
}

std::string ReadBytesOrMissing(const std::filesystem::path& name)
{
    std::ifstream file(name, std::ios::binary);
    if (!file)
        return "<missing>";
    return ReadAll(file);
}

}  // namespace testsupport
