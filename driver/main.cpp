// driver/main.cpp - the program's entry: the command tail to the run sequence.
#include <new>

#include "driver/run.h"
#include "platform/errors.h"
#include "platform/process.h"

int main(int argc, char** argv)
{
    // The one exception the program can meet: a memory request the heap cannot meet.
    try {
        platform::StartProcess();
        driver::RunProgram(platform::CommandTail(argc, argv));
    } catch (const std::bad_alloc&) {
        platform::RunTimeError(platform::HeapOverflow);
    }
}
