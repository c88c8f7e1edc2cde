// pruner/cut_match.cpp - the run's choice of the lines that may start the kept part.
#include "pruner/cut_match.h"

namespace pruner {
namespace {

CutMatch cutMatch = CutMatch::CutOffDay;

}  // namespace

void SetCutMatch(CutMatch match)
{
    cutMatch = match;
}

CutMatch CurrentCutMatch()
{
    return cutMatch;
}

}  // namespace pruner
