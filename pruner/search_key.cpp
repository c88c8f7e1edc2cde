// pruner/search_key.cpp - the search key: the rule's key format joined for the cut-off date.
#include "pruner/search_key.h"

#include "calendar/text.h"

namespace pruner {
namespace {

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

}  // namespace pruner
