// tests/safety/exchanger.cpp - swaps two names of a directory with renameat2(RENAME_EXCHANGE)
// again and again until killed: a folder and a link to somewhere else trade places as fast as
// the kernel lets them, so a run that looks at one and then opens the other by name is caught.
//
//   exchanger NAME OTHER
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: exchanger NAME OTHER\n");
        return 2;
    }
    // One exchange must work, or the race proves nothing.
    if (::syscall(SYS_renameat2, AT_FDCWD, argv[1], AT_FDCWD, argv[2], RENAME_EXCHANGE) != 0) {
        std::perror("exchanger: renameat2");
        return 1;
    }
    for (;;)
        ::syscall(SYS_renameat2, AT_FDCWD, argv[1], AT_FDCWD, argv[2], RENAME_EXCHANGE);
}
