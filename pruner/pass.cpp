#include "pruner/pass.h"
