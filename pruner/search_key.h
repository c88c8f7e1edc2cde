// pruner/search_key.h - the search key: the stamp a log type writes for the cut-off date; and the
// keys of every date from the cut-off date to today, for a cut at the first line dated on or after it.
#pragma once
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>

#include "calendar/cutoff.h"
#include "platform/clock.h"
#include "pruner/log_types.h"

namespace pruner {

std::string BuildSearchKey(const LogTypeRule& rule, const calendar::CutoffDate& cutoff);

// A date as a key tells it: the fields that the rule's key format writes, each of the others 0.
// A SQUISH key, with no year, tells 3 May 1993 from 3 May 1994 no more than its text does.
calendar::CutoffDate FieldsWritten(const LogTypeRule& rule, const calendar::CutoffDate& date);

// A number for every value FieldsWritten can give: month 0 to 15, day 0 to 31, yy 0 to 99 and
// weekday 0 to 7, each in bits of its own, so equal numbers mean equal keys.
constexpr std::size_t DateCodeCount = std::size_t{1} << 19;
std::uint32_t DateCode(const calendar::CutoffDate& fields);

// The keys of every date from the cut-off date of daysToKeep up to today, each date a day as
// ComputeCutoff gives it (with its weekday from today's), as the codes of their fields. A key
// read from a line is one of them when its code is in the set.
// The bytes the keys hold at each offset of a stretch their format writes at a fixed width (at
// most LeadingOffsets of them) let a search rule out most places with a look at a few bytes. The
// stretch begins with the key, or, under the Anywhere rule, with the format's first literal,
// where that search looks.
constexpr std::size_t LeadingOffsets = 16;
struct DateKeys {
    std::bitset<DateCodeCount> codes;
    std::size_t longest;             // the longest key's length
    calendar::CutoffDate earliest;   // the first date of the set, before 1900 never
    std::array<std::bitset<256>, LeadingOffsets> leading;  // bytes some key holds at each offset
    std::size_t leadingCount;        // the offsets of leading that count, from 0
    std::size_t leadingFrom;         // the piece of the key format where the stretch begins
};
// Fills keys for the rule. Dates before 1900 carry no key (day 0), so the days to keep reach back
// at most to 1 January 1900; today is always in the set.
void BuildDateKeys(const LogTypeRule& rule, const platform::Date& today, std::uint16_t daysToKeep,
                   DateKeys& keys);

}  // namespace pruner
