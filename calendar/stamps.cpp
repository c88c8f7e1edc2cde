#include "calendar/stamps.h"
