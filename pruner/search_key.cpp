// pruner/search_key.cpp - the search key: the rule's key format joined for the cut-off date, and
// the set of keys from the cut-off date to today.
#include "pruner/search_key.h"

#include <algorithm>
#include <span>

#include "calendar/text.h"

namespace pruner {
namespace {

// The date must be a real one: month is used as an index after subtracting 1, so 0 would reach
// outside MonthNames. For the year 2005, TwoDigitYear writes 05, Year 5 and FourDigitYear 2005.
std::string PieceText(const KeyPart& part, const calendar::CutoffDate& cutoff)
{
    switch (part.piece) {
    case Piece::Text:
        return std::string(part.text);
    case Piece::DayName:
        return std::string(calendar::DayNames[cutoff.weekday]);
    case Piece::MonthName:
        return std::string(calendar::MonthNames[cutoff.month - 1u]);
    case Piece::TwoDigitDay:
        return calendar::ZeroPad(cutoff.day, 2);
    case Piece::TwoDigitMonth:
        return calendar::ZeroPad(cutoff.month, 2);
    case Piece::TwoDigitYear:
        return calendar::ZeroPad(cutoff.yy, 2);
    case Piece::Day:
        return std::to_string(cutoff.day);
    case Piece::Month:
        return std::to_string(cutoff.month);
    case Piece::Year:
        return std::to_string(cutoff.yy);
    case Piece::FourDigitYear:
        return std::to_string(calendar::FourDigitYear(cutoff.yy));
    }
    return {};
}

}  // namespace

std::string BuildSearchKey(const LogTypeRule& rule, const calendar::CutoffDate& cutoff)
{
    std::string key;
    for (const KeyPart& part : rule.keyFormat)
        key += PieceText(part, cutoff);
    return key;
}

calendar::CutoffDate FieldsWritten(const LogTypeRule& rule, const calendar::CutoffDate& date)
{
    // Fields the format doesn't write stay 0, so dates that differ only in those fields end up
    // with the same DateCode.
    calendar::CutoffDate fields{0, 0, 0, 0};
    for (const KeyPart& part : rule.keyFormat) {
        switch (part.piece) {
        case Piece::Text:
            break;
        case Piece::DayName:
            fields.weekday = date.weekday;
            break;
        case Piece::MonthName:
        case Piece::TwoDigitMonth:
        case Piece::Month:
            fields.month = date.month;
            break;
        case Piece::TwoDigitDay:
        case Piece::Day:
            fields.day = date.day;
            break;
        case Piece::TwoDigitYear:
        case Piece::Year:
        case Piece::FourDigitYear:
            fields.yy = date.yy;
            break;
        }
    }
    return fields;
}

// Month takes bits 0 to 3, day 4 to 8, yy 9 to 15 and weekday 16 to 18. 3 May 1994 without a
// weekday gives 5 + 48 + 48128 = 48181. A wider field would run into its neighbour or past the end
// of DateKeys::codes.
std::uint32_t DateCode(const calendar::CutoffDate& fields)
{
    return std::uint32_t{fields.month} | std::uint32_t{fields.day} << 4 | std::uint32_t{fields.yy} << 9 |
           std::uint32_t{fields.weekday} << 16;
}

void BuildDateKeys(const LogTypeRule& rule, const platform::Date& today, std::uint16_t daysToKeep,
                   DateKeys& keys)
{
    // The sets below are only ever added to, so whatever an earlier call left in keys must go
    // first.
    keys.codes.reset();
    keys.longest = 0;
    const std::span<const KeyPart> parts = rule.keyFormat;
    keys.leadingFrom = 0;
    if (rule.matchRule == MatchRule::Anywhere) {
        // Skips to the first literal; a format without one falls back to the start of the key.
        while (keys.leadingFrom < parts.size() && parts[keys.leadingFrom].piece != Piece::Text)
            ++keys.leadingFrom;
        if (keys.leadingFrom == parts.size())
            keys.leadingFrom = 0;
    }
    // Up to the next number written without leading zeros every key has the same width there.
    keys.leadingCount = 0;
    for (const KeyPart& part : parts.subspan(keys.leadingFrom)) {
        if (part.piece == Piece::Day || part.piece == Piece::Month || part.piece == Piece::Year)
            break;
        // Any valid date will do for measuring, since the pieces that get this far have the same
        // width for every date. Text of 2 bytes, a two-digit day, a 1-byte text and a month name
        // give 8; a stretch that opens with Day gives 0.
        keys.leadingCount += PieceText(part, {1, 1, 0, 0}).size();
    }
    // Without this cap the loop that fills leading would run past the array.
    keys.leadingCount = std::min(keys.leadingCount, LeadingOffsets);
    for (std::bitset<256>& bytes : keys.leading)
        bytes.reset();
    for (std::int32_t back = 0; back <= daysToKeep; ++back) {
        const calendar::CutoffDate date =
            calendar::ComputeCutoff(today, back);
        // Every day further back lies before 1900 too.
        if (date.day == 0)
            break;
        // Set before the duplicate test, so that it ends as the oldest date even when that date's
        // key is already in the set.
        keys.earliest = date;
        // A key already in the set (the same day of another year, for SQUISH) is as long again.
        const std::uint32_t code = DateCode(FieldsWritten(rule, date));
        if (keys.codes.test(code))
            continue;
        keys.codes.set(code);
        const std::string key = BuildSearchKey(rule, date);
        keys.longest = std::max(keys.longest, key.size());
        // Worked out anew for each date, because pieces before the stretch may vary in width: a
        // literal after Day starts at 1 for the 3rd and at 2 for the 13th.
        std::size_t from = 0;
        for (const KeyPart& part : parts.first(keys.leadingFrom))
            from += PieceText(part, date).size();
        // The cast keeps bytes above 127 from turning negative where char is signed, which would
        // make an index outside the bitset.
        for (std::size_t at = 0; at < keys.leadingCount; ++at)
            keys.leading[at].set(static_cast<unsigned char>(key[from + at]));
    }
}

}  // namespace pruner
