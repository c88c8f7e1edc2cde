#include "pruner/activity_log.h"
