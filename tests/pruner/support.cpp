// tests/pruner/support.cpp - the screen made plain again.
#include "tests/pruner/support.h"

#include "platform/console.h"

namespace prunertest {

void ResetScreen()
{
    platform::SetWindow(1, 1, platform::ScreenColumns, platform::ScreenRows);
    platform::SetTextAttribute(0x07);
    platform::ClearWindow();
}

}  // namespace prunertest
