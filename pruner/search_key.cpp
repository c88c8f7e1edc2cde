#include "pruner/search_key.h"
