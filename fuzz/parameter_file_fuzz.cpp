// fuzz/parameter_file_fuzz.cpp - the parameter file's reading and splitting. The file read line by
// line must give the reference's lines, each cut to its first 255 characters, end when they end
// and give only empty lines after that; every line read, and the whole input as one line, must
// split into the fields that the positions of its first two blanks give.
#include <cstdint>
#include <string>
#include <string_view>

#include "calendar/text.h"
#include "driver/parameter_file.h"
#include "fuzz/fuzz_support.h"
#include "platform/files.h"
#include "pruner/scan_reference.h"

namespace {

// The file services read a text file 64 KiB at a time; an input that begins with the byte 0xFF
// stands behind a filler line that ends byte 1 of the input before that edge, so that its line
// ends and Ctrl-Zs fall across it.
constexpr std::uint8_t AcrossTheEdge = 0xFF;
constexpr std::size_t ReadEdge = 65536;

struct Fields { std::string_view type, name, days; };

// The type before the first blank, the file name between the first and the second, the days
// after the second. With one blank the name is empty and the days are all after it; with none
// the type and the name are empty and the days are the whole line.
Fields ReferenceSplit(std::string_view line)
{
    const std::size_t first = line.find(' ');
    if (first == std::string_view::npos)
        return {{}, {}, line};
    const std::size_t second = line.find(' ', first + 1);
    if (second == std::string_view::npos)
        return {line.substr(0, first), {}, line.substr(first + 1)};
    return {line.substr(0, first), line.substr(first + 1, second - first - 1), line.substr(second + 1)};
}

void CheckSplit(std::string_view line)
{
    const driver::EntryLine entry = driver::SplitEntryLine(line);
    const Fields expected = ReferenceSplit(line);
    if (entry.typeText != expected.type || entry.logName != expected.name || entry.daysText != expected.days)
        fuzz::Mismatch("the split of an entry line");
}

std::string FileOf(std::string_view input)
{
    if (input.size() < 2 || static_cast<std::uint8_t>(input[0]) != AcrossTheEdge)
        return std::string(input);
    const std::size_t before = static_cast<std::uint8_t>(input[1]);
    return std::string(ReadEdge - 2 - before, 'x') + "\r\n" + std::string(input.substr(2));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::EnterScratchDirectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input = fuzz::AsText(data, size);
    CheckSplit(input);

    const std::string file = FileOf(input);
    fuzz::WriteBytes("P.PRM", file);
    const platform::File parameters = platform::OpenText("P.PRM");
    for (const pruner::TextLine& line : pruner::SplitTextLines(file)) {
        if (platform::AtTextEnd(parameters))
            fuzz::Mismatch("the text ended before its last line");
        const std::string read = platform::ReadLine(parameters);
        if (read.size() > platform::MaxTextLength || read != line.text.substr(0, platform::MaxTextLength))
            fuzz::Mismatch("a line read is not the line cut to 255 characters");
        CheckSplit(read);
    }
    if (!platform::AtTextEnd(parameters))
        fuzz::Mismatch("the text goes on after its last line");
    if (!platform::ReadLine(parameters).empty() || !platform::AtTextEnd(parameters))
        fuzz::Mismatch("a line read after the end is not empty");
    platform::Close(parameters);
    return 0;
}
