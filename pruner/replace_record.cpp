// pruner/replace_record.cpp - writing and reading the replacement record. Every line ends in CR
// LF; the progress line always has the same length, so one write that no kill can leave half done
// rewrites it, and it carries its own checksum; the body is checked as a whole.
#include "pruner/replace_record.h"

#include <charconv>

namespace pruner {
namespace {

constexpr std::string_view RecordTitle = "TANSIVEX replacement record 2";
// The title of the records an earlier version wrote, whose progress line was shorter.
constexpr std::string_view OldRecordTitle = "TANSIVEX replacement record";

// "P x 00000000000000000000 00000000000000000000 0123456789abcdef" and CR LF.
constexpr std::size_t PhaseAt = 2;
constexpr std::size_t NumberWidth = 20;
constexpr std::size_t FirstAt = PhaseAt + 2;
constexpr std::size_t SecondAt = FirstAt + NumberWidth + 1;
constexpr std::size_t CheckAt = SecondAt + NumberWidth + 1;
constexpr std::size_t CheckWidth = 16;
constexpr std::size_t ProgressLength = CheckAt + CheckWidth;  // without its CR LF
constexpr std::string_view Phases = "RMKLWCS";

std::uint64_t Checksum(std::string_view text)
{
    std::uint64_t hash = 14695981039346656037ull;  // 64-bit FNV-1a
    for (const char byte : text) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string Hexadecimal(std::uint64_t value)
{
    std::string text(CheckWidth, '0');
    for (std::size_t i = CheckWidth; i-- > 0; value >>= 4)
        text[i] = "0123456789abcdef"[value & 15u];
    return text;
}

std::string HexadecimalBytes(std::string_view bytes)
{
    std::string text;
    for (const char byte : bytes) {
        text += "0123456789abcdef"[static_cast<unsigned char>(byte) >> 4];
        text += "0123456789abcdef"[static_cast<unsigned char>(byte) & 15u];
    }
    return text;
}

int HexDigit(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'a' && digit <= 'f')
        return digit - 'a' + 10;
    return -1;
}

bool FromHexadecimal(std::string_view text, std::string& bytes)
{
    if (text.size() % 2 != 0)
        return false;
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = HexDigit(text[i]);
        const int low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes += static_cast<char>(high * 16 + low);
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

std::string RecordBody(const Record& record)
{
    const std::string body = std::string(RecordTitle) + "\r\n" +
                             "log " + std::to_string(record.log.device) + " " + std::to_string(record.log.inode) + " " +
                             record.logPath + "\r\n" +
                             "work " + std::to_string(record.work.device) + " " + std::to_string(record.work.inode) +
                             "\r\n" +
                             "kept " + std::to_string(record.kept) + "\r\n" +
                             "tail " + std::to_string(record.tailFrom) + "\r\n" +
                             "mark " + HexadecimalBytes(record.mark) + "\r\n";
    return body + "check " + Hexadecimal(Checksum(body)) + "\r\n";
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
    std::string_view log, work, kept, tail, mark, check;
    // Of an earlier version's record only the log it names is read, to say which log it was.
    if (title == OldRecordTitle) {
        record = {};
        if (NextLine(text, at, log) && TakeWord(log, "log ") && TakeNumber(log, record.log.device) &&
            TakeNumber(log, record.log.inode))
            record.logPath = std::string(log);
        return RecordForm::OldVersion;
    }
    if (title != RecordTitle || !NextLine(text, at, log) || !NextLine(text, at, work) || !NextLine(text, at, kept) ||
        !NextLine(text, at, tail) || !NextLine(text, at, mark))
        return RecordForm::Torn;
    const std::string_view body = text.substr(bodyStart, at - bodyStart);
    if (!NextLine(text, at, check) || !TakeWord(check, "check ") || check != Hexadecimal(Checksum(body)))
        return RecordForm::Torn;
    record = {};
    if (!TakeWord(log, "log ") || !TakeNumber(log, record.log.device) || !TakeNumber(log, record.log.inode) ||
        log.empty() || !TakeWord(work, "work ") || !TakeNumber(work, record.work.device) ||
        !TakeNumber(work, record.work.inode) || !TakeWord(kept, "kept ") || !TakeNumber(kept, record.kept) ||
        !TakeWord(tail, "tail ") || !TakeNumber(tail, record.tailFrom) || !TakeWord(mark, "mark ") ||
        !FromHexadecimal(mark, record.mark) || record.mark.size() != MarkLength)
        return RecordForm::Torn;
    record.logPath = std::string(log);
    // The body is whole, so the record reached the disk with a whole progress line, and every
    // later one was written in one piece over it: one that does not parse was damaged since.
    return ParseProgress(line, progress) ? RecordForm::Whole : RecordForm::Damaged;
}

}  // namespace pruner
