// The system's own reason in the tool's words comes from the error number the fault carries: a
// USB transfer the system refused says why, a device that hung up or took nothing says so, and words that already hold the system's text (the TCP transport's) or
// say more (a missing device, one the user may not open) are left as they are.
#include "common/fault.h"
#include "common/unicode.h"
#include "common/win32_error.h"
#include "route/failure.h"
#include "tools/shared/error_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

using quor::common::Fault;
using quor::common::FaultKind;
using quor::common::FaultStep;
using quor::native::Cause;
using quor::native::FailureOf;
using tp7xx::cli::WithSystemReason;

// A number the system has words for (its words differ between Windows and Wine).
#ifdef _WIN32
constexpr std::int32_t DeviceFailed = 31; // ERROR_GEN_FAILURE
#else
constexpr std::int32_t DeviceFailed = EIO;
#endif

// The system's words for it, as a reason reads them: one line, without the full stop.
std::string DeviceFailedText()
{
    std::string text = quor::common::WideToUtf8(
        quor::common::Win32Error::GetWin32ErrorText(static_cast<std::uint32_t>(DeviceFailed)));
    while (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    return text;
}

TEST(ErrorText, TheSystemsReasonComesFromTheFaultsNumber)
{
    ASSERT_FALSE(DeviceFailedText().empty());
    const std::wstring usbRead = L"Unable to read data from UsbPrint device";
    struct Case {
        const char* name;
        quor::native::Failure failure;
        std::string message;
    };
    const Case cases[] = {
        {"a USB read the system refused",
         FailureOf({FaultStep::Receive, FaultKind::SystemError, DeviceFailed}, usbRead),
         std::string("reading the reply failed: Unable to read data from UsbPrint device (") +
             DeviceFailedText() + ")"},
        {"a USB device that hung up", FailureOf({FaultStep::Receive, FaultKind::HungUp}, usbRead),
         "reading the reply failed: Unable to read data from UsbPrint device (the device hung "
         "up)"},
        {"a USB write that took nothing",
         FailureOf({FaultStep::Send, FaultKind::NoProgress},
                   L"Unable to write data to UsbPrint device"),
         "sending to the printer failed: Unable to write data to UsbPrint device (no progress)"},
        {"a USB read whose time ran out",
         FailureOf({FaultStep::Receive, FaultKind::TimedOut, 0, 0, 32, 10000},
                   usbRead + L", timeout"),
         "the printer did not answer: Unable to read data from UsbPrint device, timeout"},
        // The TCP transport's words are the system's text already; a time-out's number is the
        // socket layer's, not a reason.
        {"a refused connection",
         FailureOf(quor::common::SocketFault(FaultStep::Connect, DeviceFailed)),
         std::string("cannot connect: ") + DeviceFailedText()},
        {"a TCP reply cut short by its bound",
         FailureOf(quor::common::TimedOutFault(FaultStep::Receive, 10, 32, 10000)),
         "the reply came short: no complete reply within 10000 ms; 10 of 32 bytes arrived"},
        {"a path that names no printer's device",
         FailureOf({FaultStep::Connect, FaultKind::NotADevice},
                   L"Unable to open UsbPrint device: not a character device"),
         "cannot connect: Unable to open UsbPrint device: not a character device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WithSystemReason(c.failure).message, c.message);
    }

    // A device the user may not open, or one that is missing, is told in words that say more.
    for (const Cause cause : {Cause::AccessDenied, Cause::DeviceMissing}) {
        quor::native::Failure failure(quor::native::ResultCode::Connection, cause,
                                      "cannot connect: the device '/dev/usb/lp0' is not the user's",
                                      {FaultStep::Connect, FaultKind::Refused, DeviceFailed});
        EXPECT_EQ(WithSystemReason(failure).message, failure.message);
    }
}

} // namespace
