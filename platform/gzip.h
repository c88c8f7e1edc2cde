// platform/gzip.h - gzip members through zlib: one member made of a stretch of bytes in memory,
// with a tag in its header's extra field when asked, and the members of a file read through to
// find where the last whole one ends and what the first one's tag says.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace platform {

// The extra field's subfield that holds a tag: its two identifying bytes.
constexpr char TagId1 = 'T';
constexpr char TagId2 = 'X';

// The most bytes one member of size bytes can take.
std::size_t MostMemberBytes(std::size_t size);
// One whole gzip member of bytes, compressed at level 6, into out (resized to what it holds);
// its header carries tag in the extra field when tag is not empty. False when zlib fails.
bool CompressMember(std::span<const char> bytes, std::string_view tag, std::vector<char>& out);

struct MemberWalk {
    std::uint64_t wholeEnd;  // where the last whole member ends: the file's length when nothing is torn
    std::uint64_t members;   // whole members read
    bool tagged;             // the first member carries a tag
    std::string tag;         // and this is it
};
// Reads the file's members from its start: each one inflated through to its trailer, its check
// compared. What follows the last whole member (a member cut short, bytes of no member) is torn.
MemberWalk WalkMembers(File file);
// The first member's tag, read from its header alone; false for no gzip member or no tag.
bool ReadFirstTag(File file, std::string& tag);

}  // namespace platform
