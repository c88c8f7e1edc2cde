#include "driver/parameter_file.h"
