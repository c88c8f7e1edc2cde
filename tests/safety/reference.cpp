// tests/safety/reference.cpp - the text rules written out the plain way, whole file in memory, to
// check the program's result on odd logs; and a byte-exact substring test for the crash walk.
//
//   reference anywhere KEY < LOG > EXPECTED   the log pruned at the first line holding KEY
//                                             anywhere, or the log unchanged when none does
//   reference contains NEEDLE FILE...         exit 0 when some FILE holds NEEDLE's bytes
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace {

std::string ReadAll(std::istream& stream)
{
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

bool ReadFile(const char* name, std::string& bytes)
{
    std::ifstream file(name, std::ios::binary);
    if (!file)
        return false;
    bytes = ReadAll(file);
    return true;
}

// The text ends at the first Ctrl-Z. A line ends at CR, and an LF right after that CR belongs to
// the line end. The first line holding the key starts the kept part; every kept line is written
// with CR LF after it, the last one too.
std::string PruneAnywhere(const std::string& log, const std::string& key)
{
    const std::string text = log.substr(0, log.find('\x1a'));
    std::size_t start = 0;
    bool matched = false;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t cr = text.find('\r', at);
        const std::size_t lineEnd = cr == std::string::npos ? text.size() : cr;
        if (text.substr(at, lineEnd - at).find(key) != std::string::npos) {
            start = at;
            matched = true;
            break;
        }
        at = lineEnd + 1;
        if (cr != std::string::npos && at < text.size() && text[at] == '\n')
            ++at;
    }
    if (!matched)
        return log;
    std::string kept;
    for (std::size_t at = start; at < text.size();) {
        const std::size_t cr = text.find('\r', at);
        const std::size_t lineEnd = cr == std::string::npos ? text.size() : cr;
        kept += text.substr(at, lineEnd - at);
        kept += "\r\n";
        at = lineEnd + 1;
        if (cr != std::string::npos && at < text.size() && text[at] == '\n')
            ++at;
    }
    return kept;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "anywhere") == 0) {
        const std::string log = ReadAll(std::cin);
        const std::string kept = PruneAnywhere(log, argv[2]);
        std::fwrite(kept.data(), 1, kept.size(), stdout);
        return 0;
    }
    if (argc >= 4 && std::strcmp(argv[1], "contains") == 0) {
        std::string needle;
        if (!ReadFile(argv[2], needle))
            return 2;
        for (int i = 3; i < argc; ++i) {
            std::string bytes;
            if (ReadFile(argv[i], bytes) && bytes.find(needle) != std::string::npos)
                return 0;
        }
        return 1;
    }
    std::fprintf(stderr, "usage: reference anywhere KEY < LOG | reference contains NEEDLE FILE...\n");
    return 2;
}
