// tests/platform/support.cpp - the scratch directory and the captured plain output.
#include "support.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "platform/process.h"

namespace platformtest {

void Scratch::SetUp()
{
    std::random_device random;
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test->name();
    std::replace(name.begin(), name.end(), '/', '-');  // parameterised tests are named "Test/Row"
    scratch = std::filesystem::temp_directory_path() / ("tansivex-platform-" + name + "-" + std::to_string(random()));
    std::filesystem::create_directory(scratch);
    previous = std::filesystem::current_path();
    std::filesystem::current_path(scratch);
}

void Scratch::TearDown()
{
    std::filesystem::current_path(previous);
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
    std::ifstream file(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string PlainOutputOf(const std::function<void()>& body)
{
    const std::filesystem::path output = std::filesystem::absolute("plain-output.txt");
    std::filesystem::remove(output);
    EXPECT_EXIT(
        {
            if (std::freopen(output.c_str(), "w", stdout) == nullptr)
                std::abort();
            body();
            platform::ExitProcess(0);
        },
        testing::ExitedWithCode(0), "");
    return ReadBytes(output);
}

}  // namespace platformtest
