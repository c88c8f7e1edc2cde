#include "pruner/job.h"
