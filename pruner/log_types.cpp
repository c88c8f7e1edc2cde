// pruner/log_types.cpp - looking a log type up in the catalogue.
#include "pruner/log_types.h"

namespace pruner {

const LogTypeRule* FindLogType(std::string_view keyword)
{
    for (const LogTypeRule& rule : LogTypes) {
        if (rule.keyword == keyword)
            return &rule;
    }
    return nullptr;
}

}  // namespace pruner
