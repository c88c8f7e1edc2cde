// pruner/chirp.h - the rising alarm tone sounded at every stop.
#pragma once

namespace pruner {

void AlarmChirp();  // about 0.4 seconds

}  // namespace pruner
