// tests/safety/writer.cpp - a program that appends to a log while TANSIVEX prunes it: numbered
// lines "W 00000001" and CR LF, one write each, every N microseconds until a stop file appears,
// optionally holding flock(LOCK_EX) around each line as a polite writer does. It also stops when
// the stop file's directory is gone. Prints how many lines it wrote.
//
//   writer LOG MICROSECONDS STOPFILE [lock|nolock] [PREFIX]
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool Exists(const char* name)
{
    struct stat status{};
    return ::stat(name, &status) == 0;
}

void Fail(const char* what)
{
    std::fprintf(stderr, "writer: %s: %s\n", what, std::strerror(errno));
    std::exit(1);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4 || argc > 6) {
        std::fprintf(stderr, "usage: writer LOG MICROSECONDS STOPFILE [lock|nolock] [PREFIX]\n");
        return 2;
    }
    const char* logName = argv[1];
    const long period = std::atol(argv[2]);
    const char* stopName = argv[3];
    const bool locks = argc > 4 && std::strcmp(argv[4], "lock") == 0;
    const char* prefix = argc > 5 ? argv[5] : "W";

    const int log = ::open(logName, O_WRONLY | O_APPEND | O_CLOEXEC);
    if (log < 0)
        Fail(logName);
    const std::string stop = stopName;
    const std::size_t slash = stop.find_last_of('/');
    const std::string stopDirectory = slash == std::string::npos ? "." : slash == 0 ? "/" : stop.substr(0, slash);
    const timespec pause{period / 1000000, (period % 1000000) * 1000};
    unsigned long written = 0;
    while (!Exists(stopName) && Exists(stopDirectory.c_str())) {
        char line[64];
        const int length = std::snprintf(line, sizeof line, "%s %08lu\r\n", prefix, written + 1);
        if (locks && ::flock(log, LOCK_EX) != 0)
            Fail("flock");
        // One write per line: the kernel appends it whole or not at all.
        const ssize_t put = ::write(log, line, static_cast<std::size_t>(length));
        if (put != length)
            Fail("write");
        if (locks && ::flock(log, LOCK_UN) != 0)
            Fail("flock");
        ++written;
        if (period > 0)
            ::nanosleep(&pause, nullptr);
    }
    std::printf("%lu\n", written);
    return 0;
}
