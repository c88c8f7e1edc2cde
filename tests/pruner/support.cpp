// tests/pruner/support.cpp - the file, text and screen helpers of the pruner's tests.
#include "tests/pruner/support.h"

#include <filesystem>

#include "platform/console.h"

namespace support {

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
