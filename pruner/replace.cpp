#include "pruner/replace.h"
