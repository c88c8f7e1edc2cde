#include "driver/banner.h"
