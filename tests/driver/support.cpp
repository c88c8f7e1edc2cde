// tests/driver/support.cpp - read-only files, stamp masking, screen cells and exit codes.
#include "support.h"

#include <cstdio>
#include <cstdlib>

#include "platform/process.h"

namespace drivertest {

namespace {

bool IsStampLine(std::string_view line)
{
    constexpr std::string_view Shape = "----------  99-99-99  99:99:99";
    if (line.size() != Shape.size())
        return false;
    for (std::size_t i = 0; i < Shape.size(); ++i) {
        const bool digit = line[i] >= '0' && line[i] <= '9';
        if (Shape[i] == '9' ? !digit : line[i] != Shape[i])
            return false;
    }
    return true;
}

std::size_t CellIndex(int column, int row)
{
    return static_cast<std::size_t>(((row - 1) * 80 + (column - 1)) * 2);
}

}  // namespace

void MakeReadOnly(const std::filesystem::path& name)
{
    using std::filesystem::perms;
    std::filesystem::permissions(name, perms::owner_read | perms::group_read | perms::others_read);
}

std::string MaskStamps(std::string_view text)
{
    std::string masked;
    while (!text.empty()) {
        const std::size_t end = text.find("\r\n");
        const std::string_view line = text.substr(0, end);
        masked += IsStampLine(line) ? MaskedStamp : line;
        if (end == std::string_view::npos)
            break;
        masked += "\r\n";
        text.remove_prefix(end + 2);
    }
    return masked;
}

std::string JobLines(std::string_view logName, std::string_view daysText, std::string_view size)
{
    const std::string name(logName);
    return "Processing " + name + "\r\n     Keeping " + std::string(daysText) + " days.\r\n     " + name + " is " +
           std::string(size) + " bytes.\r\n";
}

std::string FatalLines(std::string_view message, std::string_view code)
{
    return std::string(message) + "\r\nTANSIVEX Terminating!\r\nError level = " + std::string(code) + "\r\n" +
           std::string(MaskedStamp) + "\r\n\r\n";
}

std::uint8_t CharacterAt(Screen screen, int column, int row)
{
    return screen[CellIndex(column, row)];
}

std::uint8_t AttributeAt(Screen screen, int column, int row)
{
    return screen[CellIndex(column, row) + 1];
}

std::string Characters(Screen screen, int row, int first, int last)
{
    std::string text;
    for (int column = first; column <= last; ++column)
        text += static_cast<char>(CharacterAt(screen, column, row));
    return text;
}

void ExpectExitCode(const std::function<void()>& body, int code)
{
    const std::filesystem::path console = std::filesystem::absolute(ConsoleFile);
    EXPECT_EXIT(
        {
            if (std::freopen(console.c_str(), "w", stdout) == nullptr)
                std::abort();
            body();
            platform::ExitProcess(0);
        },
        testing::ExitedWithCode(code), "");
}

}  // namespace drivertest
