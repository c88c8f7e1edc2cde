#include "pruner/chirp.h"
