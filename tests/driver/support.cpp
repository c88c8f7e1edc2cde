// tests/driver/support.cpp - a job's and a fatal stop's lines in the activity log.
#include "tests/driver/support.h"

#include "tests/support/text.h"

namespace drivertest {

std::string JobLines(std::string_view logName, std::string_view daysText, std::string_view size)
{
    const std::string name(logName);
    return "Processing " + name + "\r\n     Keeping " + std::string(daysText) + " days.\r\n     " + name + " is " +
           std::string(size) + " bytes.\r\n";
}

std::string FatalLines(std::string_view message, std::string_view code)
{
    return std::string(message) + "\r\nTANSIVEX Terminating!\r\nError level = " + std::string(code) + "\r\n" +
           std::string(testsupport::MaskedStamp) + "\r\n\r\n";
}

}  // namespace drivertest
