#include "driver/days.h"
