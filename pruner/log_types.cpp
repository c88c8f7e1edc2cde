#include "pruner/log_types.h"
