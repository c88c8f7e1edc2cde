#include "pruner/scan.h"
