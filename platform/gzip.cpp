// platform/gzip.cpp - gzip members through zlib.
#include "platform/gzip.h"

#include <algorithm>
#include <array>
#include <memory>

#include <zlib.h>

namespace platform {
namespace {

constexpr int GzipWindowBits = 15 + 16;  // a gzip wrapper around the deflate stream
constexpr int MemoryLevel = 8;
constexpr int Level = 6;
constexpr std::size_t WalkBlock = 1 << 16;

// FLG.FEXTRA in a gzip header.
constexpr unsigned char ExtraFlag = 4;

// The tag's subfield: TagId1, TagId2, its length in two bytes (low first), the tag.
std::string ExtraField(std::string_view tag)
{
    std::string field;
    field += TagId1;
    field += TagId2;
    field += static_cast<char>(tag.size() & 0xFF);
    field += static_cast<char>((tag.size() >> 8) & 0xFF);
    field += tag;
    return field;
}

bool TagInExtra(std::string_view extra, std::string& tag)
{
    while (extra.size() >= 4) {
        const std::size_t length =
            static_cast<unsigned char>(extra[2]) | (static_cast<std::size_t>(static_cast<unsigned char>(extra[3])) << 8);
        if (extra.size() < 4 + length)
            return false;
        if (extra[0] == TagId1 && extra[1] == TagId2) {
            tag.assign(extra.substr(4, length));
            return true;
        }
        extra.remove_prefix(4 + length);
    }
    return false;
}

}  // namespace

std::size_t MostMemberBytes(std::size_t size)
{
    // deflateBound's figure for a gzip wrapper, and room for the longest header extra field.
    return size + (size >> 12) + (size >> 14) + (size >> 25) + 13 + 18 + 4 + 65535 + 64;
}

bool CompressMember(std::span<const char> bytes, std::string_view tag, std::vector<char>& out)
{
    if (tag.size() > 65535 - 4)
        return false;
    z_stream stream{};
    if (deflateInit2(&stream, Level, Z_DEFLATED, GzipWindowBits, MemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    std::string extra = tag.empty() ? std::string() : ExtraField(tag);
    gz_header header{};
    header.os = 3;  // Unix
    if (!extra.empty()) {
        header.extra = reinterpret_cast<Bytef*>(extra.data());
        header.extra_len = static_cast<uInt>(extra.size());
    }
    if (deflateSetHeader(&stream, &header) != Z_OK) {
        deflateEnd(&stream);
        return false;
    }
    out.resize(std::max<std::size_t>(MostMemberBytes(bytes.size()), deflateBound(&stream, bytes.size()) + extra.size()));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    const std::size_t made = stream.total_out;
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        return false;
    out.resize(made);
    return true;
}

MemberWalk WalkMembers(File file)
{
    MemberWalk walk{0, 0, false, {}};
    const std::unique_ptr<char[]> input(new char[WalkBlock]);
    const std::unique_ptr<char[]> output(new char[WalkBlock]);
    std::array<Bytef, 65536> extra{};
    z_stream stream{};
    if (inflateInit2(&stream, GzipWindowBits) != Z_OK)
        return walk;
    gz_header header{};
    header.extra = extra.data();
    header.extra_max = static_cast<uInt>(extra.size());
    inflateGetHeader(&stream, &header);
    std::uint64_t readTo = 0;     // bytes of the file taken into input so far
    for (;;) {
        if (stream.avail_in == 0) {
            const std::size_t read = ReadAt(file, readTo, std::span<char>(input.get(), WalkBlock));
            if (read == 0)
                break;
            readTo += read;
            stream.next_in = reinterpret_cast<Bytef*>(input.get());
            stream.avail_in = static_cast<uInt>(read);
        }
        stream.next_out = reinterpret_cast<Bytef*>(output.get());
        stream.avail_out = static_cast<uInt>(WalkBlock);
        const int result = inflate(&stream, Z_NO_FLUSH);
        if (result == Z_STREAM_END) {
            const std::uint64_t end = readTo - stream.avail_in;
            if (walk.members == 0 && header.extra_len > 0 && header.extra_len <= extra.size())
                walk.tagged = TagInExtra(std::string_view(reinterpret_cast<const char*>(extra.data()), header.extra_len),
                                         walk.tag);
            ++walk.members;
            walk.wholeEnd = end;
            inflateReset(&stream);
            header = gz_header{};
            header.extra = extra.data();
            header.extra_max = static_cast<uInt>(extra.size());
            inflateGetHeader(&stream, &header);
            continue;
        }
        if (result != Z_OK && result != Z_BUF_ERROR)
            break;  // bytes of no member: torn from the last whole member's end on
    }
    inflateEnd(&stream);
    return walk;
}

bool ReadFirstTag(File file, std::string& tag)
{
    std::array<char, 10 + 2 + 65535> head{};
    const std::size_t read = ReadAt(file, 0, std::span<char>(head.data(), head.size()));
    if (read < 12 || static_cast<unsigned char>(head[0]) != 0x1F || static_cast<unsigned char>(head[1]) != 0x8B ||
        head[2] != 8 || (static_cast<unsigned char>(head[3]) & ExtraFlag) == 0)
        return false;
    const std::size_t length =
        static_cast<unsigned char>(head[10]) | (static_cast<std::size_t>(static_cast<unsigned char>(head[11])) << 8);
    if (read < 12 + length)
        return false;
    return TagInExtra(std::string_view(head.data() + 12, length), tag);
}

}  // namespace platform
