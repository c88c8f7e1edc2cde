// platform/trust.h - the trust rules of every open: which links and whose files an open accepts,
// decided on the descriptor it opened, and why an open was refused, in words. Used only inside
// platform/.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include <sys/stat.h>
#include <sys/types.h>

#include "platform/files.h"
#include "platform/errors.h"
#include "platform/where.h"

namespace platform {

// How a file is opened. Only CreateWriteOnly, CreatePrivate and CreateOwnAppend make a file that
// is not there.
enum class Access : std::uint8_t {
    Read, ReadWrite, CreateWriteOnly, Log, CreatePrivate, Private, OwnAppend, CreateOwnAppend
};

// The problem of the last open, lock or removal, cleared before each; Refuse sets it and
// answers the error number.
void ClearProblem();
std::uint8_t Refuse(std::string problem, std::uint8_t error = AccessDenied);
// A refusal of the trust rules on the way to a file (a link, twins, a hard link): access denied.
std::uint8_t RefuseUntrusted(std::string problem);
std::string OwnerText(uid_t uid);  // "user root"
// A regular file without any write permission bit: read-only, even for root.
bool IsReadOnly(const struct stat& status);

// Opens the named file as access says into a free table entry: NoError, or the DOS error number
// of the failure, its reason kept as the problem. The host path it opened is left in path.
std::uint8_t OpenNamed(std::string_view name, Access access, File& file, std::string& path);
bool TryOpen(std::string_view name, Access access, File& file);
File OpenOrStop(std::string_view name, Access access, Where where, std::string& path);
File OpenOrStop(std::string_view name, Access access, Where where);
// Opens the named file as existing says, or, where the name finds nothing at all and creation
// allows it, makes it as fresh says (exclusively); one that another made a moment before is then
// judged as it stands. False when it is absent and left so; any other failure ends the run.
bool OpenOrCreate(std::string_view name, Access existing, Access fresh, Creation creation, File& file, Where where);

}  // namespace platform
