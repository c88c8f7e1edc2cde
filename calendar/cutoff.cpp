#include "calendar/cutoff.h"
