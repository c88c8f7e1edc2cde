#include "calendar/text.h"
