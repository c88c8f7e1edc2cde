// tests/pruner/support.cpp - the scratch directory, file and screen helpers of the pruner's tests.
#include "tests/pruner/support.h"

#include <chrono>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <random>
#include <sstream>

#include "platform/clock.h"
#include "platform/console.h"

namespace support {

void ScratchTest::SetUp()
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::random_device random;
    directory = std::filesystem::temp_directory_path() /
                ("tansivex-pruner-" + std::string(test->name()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(directory);
    previous = std::filesystem::current_path();
    std::filesystem::current_path(directory);
}

void ScratchTest::TearDown()
{
    std::filesystem::current_path(previous);
    // A test may leave a read-only file behind; removing the directory does not mind.
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}

void WriteFile(const std::string& name, std::string_view bytes)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << "cannot write " << name;
}

std::string ReadFile(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    if (!in)
        return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& name)
{
    return std::filesystem::exists(name);
}

std::string CrLf(std::initializer_list<std::string_view> lines)
{
    std::string text;
    for (const std::string_view line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

std::string TbsStamp(int daysBack)
{
    const platform::Date today = platform::Today();
    const std::chrono::sys_days now = std::chrono::year_month_day(
        std::chrono::year(today.year), std::chrono::month(today.month), std::chrono::day(today.day));
    const std::chrono::year_month_day date(now - std::chrono::days(daysBack));
    std::ostringstream text;
    text << std::setfill('0') << std::setw(2) << static_cast<unsigned>(date.month()) << '-' << std::setw(2)
         << static_cast<unsigned>(date.day()) << '-' << static_cast<int>(date.year());
    return text.str();
}

std::string ScreenRow(int row)
{
    const auto cells = platform::ScreenMemory();
    std::string text;
    for (int column = 1; column <= platform::ScreenColumns; ++column)
        text += static_cast<char>(cells[static_cast<std::size_t>(((row - 1) * platform::ScreenColumns + column - 1) * 2)]);
    return text;
}

std::uint8_t ScreenAttribute(int column, int row)
{
    const auto cells = platform::ScreenMemory();
    return cells[static_cast<std::size_t>(((row - 1) * platform::ScreenColumns + column - 1) * 2 + 1)];
}

void ResetScreen()
{
    platform::SetWindow(1, 1, platform::ScreenColumns, platform::ScreenRows);
    platform::SetTextAttribute(0x07);
    platform::ClearWindow();
}

}  // namespace support
