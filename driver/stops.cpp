#include "driver/stops.h"
