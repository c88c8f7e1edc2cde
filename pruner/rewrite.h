// pruner/rewrite.h - one rewrite of a log under way, and the steps of it that the replacement and
// the roll-forward of an interrupted replacement both take. Only the pruner's own replace.cpp and
// roll_forward.cpp include it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "pruner/replace_record.h"

namespace pruner {

using CopyBuffer = std::unique_ptr<char[]>;

// One rewrite under way: its files, its record and how far it has come.
struct Rewrite {
    platform::File work;
    platform::File log;
    platform::File recordFile;
    Record record;
    Progress progress;  // as the record says it
    CopyBuffer buffer;
    std::string workName;
    std::string logName;  // as the notice names it
    bool runRecordOpen;   // the activity log is open for this run's record
};

enum class Durability : std::uint8_t { Flushed, Written };

// The steps, in replace.cpp, where each says what it does and relies on; the roll-forward checks
// where an interrupted rewrite stands and carries it on with them.
CopyBuffer TakeCopyBuffer();
std::uint64_t Growth(const Record& record);
bool Grows(const Record& record);
void SaveProgress(Rewrite& rewrite, const Progress& progress, Durability durability = Durability::Flushed);
std::string CutShortReason();
void Cut(Rewrite& rewrite, std::uint64_t moved);
std::size_t MarkBytes(const Record& record);
void CarryOut(Rewrite& rewrite);
void MarkLogInRewrite(Rewrite& rewrite);

// A rewrite that another program spoiled, in roll_forward.cpp: the run's own mark comes off the
// log, and the record and the work file are set aside under names of their own, so that the
// directory's names are free for the next run; what the note and the run record say of it, one
// line each. The log is left as that program made it.
std::vector<std::string> SetAsideSpoiledRewrite(Rewrite& rewrite);

}  // namespace pruner
