// pruner/replace_record.cpp - writing and reading the replacement record. Every line ends in CR
// LF; the progress line always has the same length, so one write that no kill can leave half done
// rewrites it, and it carries its own checksum; the body is checked as a whole.
#include "pruner/replace_record.h"

#include <array>
#include <charconv>

#include "pruner/record_text.h"

namespace pruner {
namespace {

constexpr std::string_view RecordTitle = "TANSIVEX replacement record 3";
// The title of the records the version before wrote, read as they are: the same layout, with the
// log's path as it was, up to the line end.
constexpr std::string_view UnescapedRecordTitle = "TANSIVEX replacement record 2";
// The title of the records an earlier version wrote, whose progress line was shorter.
constexpr std::string_view OldRecordTitle = "TANSIVEX replacement record";

// The body after its title, one line each, in this order: the writer writes the words and the
// parser expects them from this one table. The log's path is escaped (EscapedName), so no byte
// of it can end its line or make one.
enum class Field : std::uint8_t { Log, Work, Kept, Tail, Mark };
struct BodyLine {
    Field field;
    std::string_view word;  // with the blank after it
};
constexpr std::array<BodyLine, 5> BodyLines = {{
    {Field::Log, "log "},    // device, inode, the path
    {Field::Work, "work "},  // device, inode
    {Field::Kept, "kept "},
    {Field::Tail, "tail "},
    {Field::Mark, "mark "},  // in hexadecimal
}};
static_assert(!BodyLines.back().word.empty(), "a line of the record is missing");
constexpr std::string_view CheckWord = "check ";

// "P x 00000000000000000000 00000000000000000000 0123456789abcdef" and CR LF.
constexpr std::size_t PhaseAt = 2;
constexpr std::size_t NumberWidth = 20;
constexpr std::size_t FirstAt = PhaseAt + 2;
constexpr std::size_t SecondAt = FirstAt + NumberWidth + 1;
constexpr std::size_t CheckAt = SecondAt + NumberWidth + 1;
constexpr std::size_t CheckWidth = 16;
constexpr std::size_t ProgressLength = CheckAt + CheckWidth;  // without its CR LF
constexpr std::string_view Phases = "RMKLWCS";

std::string Hexadecimal(std::uint64_t value)
{
    std::string text(CheckWidth, '0');
    for (std::size_t i = CheckWidth; i-- > 0; value >>= 4)
        text[i] = "0123456789abcdef"[value & 15u];
    return text;
}

// A backslash and every byte below 32 or at 127 as \xNN, a backslash as \\; every other byte as
// it is, so that a path of printable characters reads in the record as it is.
std::string EscapedName(std::string_view name)
{
    std::string text;
    for (const char byte : name) {
        const auto code = static_cast<unsigned char>(byte);
        if (byte == '\\') {
            text += "\\\\";
        } else if (code < 0x20 || code == 0x7F) {
            text += "\\x";
            text += "0123456789abcdef"[code >> 4];
            text += "0123456789abcdef"[code & 15u];
        } else {
            text += byte;
        }
    }
    return text;
}

// False for an escape EscapedName does not write.
bool FromEscapedName(std::string_view text, std::string& name)
{
    name.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            name += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '\\') {
            name += '\\';
            ++i;
            continue;
        }
        if (i + 3 >= text.size() || text[i + 1] != 'x')
            return false;
        const int high = HexDigit(text[i + 2]);
        const int low = HexDigit(text[i + 3]);
        if (high < 0 || low < 0 || (high * 16 + low >= 0x20 && high * 16 + low != 0x7F))
            return false;
        name += static_cast<char>(high * 16 + low);
        i += 3;
    }
    return true;
}

std::string Number(std::uint64_t value)
{
    const std::string digits = std::to_string(value);
    return std::string(NumberWidth - digits.size(), '0') + digits;
}

// The next line of text from at, without its CR LF; false when there is no whole line.
bool NextLine(std::string_view text, std::size_t& at, std::string_view& line)
{
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string_view::npos)
        return false;
    line = text.substr(at, end - at);
    at = end + 2;
    return true;
}

// Reads a number and the blank after it, if one follows; false when there is no number.
bool TakeNumber(std::string_view& text, std::uint64_t& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data())
        return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    if (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    return true;
}

bool TakeWord(std::string_view& text, std::string_view word)
{
    if (text.substr(0, word.size()) != word)
        return false;
    text.remove_prefix(word.size());
    return true;
}

// A progress line that is not whole cannot have been written: lines are rewritten in one write
// each, and the record was on the disk with its first one before anything relied on it.
bool ParseProgress(std::string_view line, Progress& progress)
{
    if (line.size() != ProgressLength || Hexadecimal(Checksum(line.substr(0, CheckAt - 1))) != line.substr(CheckAt))
        return false;
    const char phase = line[PhaseAt];
    if (Phases.find(phase) == std::string_view::npos)
        return false;
    std::string_view first = line.substr(FirstAt, NumberWidth);
    std::string_view second = line.substr(SecondAt, NumberWidth);
    progress.phase = static_cast<Phase>(phase);
    return TakeNumber(first, progress.first) && first.empty() && TakeNumber(second, progress.second) &&
           second.empty();
}

std::string FieldText(Field field, const Record& record)
{
    switch (field) {
    case Field::Log:
        return std::to_string(record.log.device) + " " + std::to_string(record.log.inode) + " " +
               EscapedName(record.logPath);
    case Field::Work:
        return std::to_string(record.work.device) + " " + std::to_string(record.work.inode);
    case Field::Kept:
        return std::to_string(record.kept);
    case Field::Tail:
        return std::to_string(record.tailFrom);
    case Field::Mark:
        return HexadecimalBytes(record.mark);
    }
    return {};
}

// The text after the line's word; false when it is not what the writer writes there.
bool ParseField(Field field, std::string_view text, bool escaped, Record& record)
{
    switch (field) {
    case Field::Log:
        if (!TakeNumber(text, record.log.device) || !TakeNumber(text, record.log.inode) || text.empty())
            return false;
        if (!escaped) {
            record.logPath = std::string(text);
            return true;
        }
        return FromEscapedName(text, record.logPath) && !record.logPath.empty();
    case Field::Work:
        return TakeNumber(text, record.work.device) && TakeNumber(text, record.work.inode);
    case Field::Kept:
        return TakeNumber(text, record.kept);
    case Field::Tail:
        return TakeNumber(text, record.tailFrom);
    case Field::Mark:
        return FromHexadecimal(text, record.mark) && record.mark.size() == MarkLength;
    }
    return false;
}

std::string RecordBody(const Record& record)
{
    std::string body = std::string(RecordTitle) + "\r\n";
    for (const BodyLine& line : BodyLines)
        body += std::string(line.word) + FieldText(line.field, record) + "\r\n";
    return body + std::string(CheckWord) + Hexadecimal(Checksum(body)) + "\r\n";
}

}  // namespace

std::string ProgressLine(const Progress& progress)
{
    const std::string line =
        "P " + std::string(1, static_cast<char>(progress.phase)) + " " + Number(progress.first) + " " + Number(progress.second);
    return line + " " + Hexadecimal(Checksum(line)) + "\r\n";
}

std::string RecordText(const Progress& progress, const Record& record)
{
    return ProgressLine(progress) + RecordBody(record);
}

RecordForm ParseRecord(std::string_view text, Record& record, Progress& progress)
{
    std::size_t at = 0;
    std::string_view line, title;
    if (!NextLine(text, at, line))
        return RecordForm::Torn;
    const std::size_t bodyStart = at;
    if (!NextLine(text, at, title))
        return RecordForm::Torn;
    std::string_view log, check;
    // Of an earlier version's record only the log it names is read, to say which log it was.
    if (title == OldRecordTitle) {
        record = {};
        if (NextLine(text, at, log) && TakeWord(log, "log ") && TakeNumber(log, record.log.device) &&
            TakeNumber(log, record.log.inode))
            record.logPath = std::string(log);
        return RecordForm::OldVersion;
    }
    if (title != RecordTitle && title != UnescapedRecordTitle)
        return RecordForm::Torn;
    std::array<std::string_view, BodyLines.size()> lines;
    for (std::string_view& bodyLine : lines)
        if (!NextLine(text, at, bodyLine))
            return RecordForm::Torn;
    const std::string_view body = text.substr(bodyStart, at - bodyStart);
    if (!NextLine(text, at, check) || !TakeWord(check, CheckWord) || check != Hexadecimal(Checksum(body)))
        return RecordForm::Torn;
    record = {};
    for (std::size_t i = 0; i < BodyLines.size(); ++i)
        if (!TakeWord(lines[i], BodyLines[i].word) ||
            !ParseField(BodyLines[i].field, lines[i], title == RecordTitle, record))
            return RecordForm::Torn;
    // The body is whole, so the record reached the disk with a whole progress line, and every
    // later one was written in one piece over it: one that does not parse was damaged since.
    return ParseProgress(line, progress) ? RecordForm::Whole : RecordForm::Damaged;
}

// Every record is written whole in one go and flushed before its log is touched, and a whole one
// ends in its check line. A piece of it that never reached the disk reads as NUL bytes, which no
// record holds, or leaves it ending early.
bool NeverReachedTheDisk(std::string_view text)
{
    if (text.empty() || text.find('\0') != std::string_view::npos || text.size() < 2 ||
        text.substr(text.size() - 2) != "\r\n")
        return true;
    const std::string_view lines = text.substr(0, text.size() - 2);
    const std::size_t lastStart = lines.rfind("\r\n");
    std::string_view last = lastStart == std::string_view::npos ? lines : lines.substr(lastStart + 2);
    if (!TakeWord(last, CheckWord) || last.size() != CheckWidth)
        return true;
    for (const char digit : last)
        if (HexDigit(digit) < 0)
            return true;
    return false;
}

}  // namespace pruner
