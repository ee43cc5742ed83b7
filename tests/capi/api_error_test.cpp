// What reaches a C caller for each kind of error: the code, and the text that names the
// function and carries the error's source, kind and message.
#include "native/capi/api_error.h"

#include "common/exception.h"
#include "common/win32_error.h"
#include "lcl/tp_exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using namespace quor;

// One row of the table: raise throws the error, code is the result RunCall must return, and text
// is the whole message expected. A null text means that only the leading function name is checked.
struct Case {
    const char* what;
    std::function<void()> raise;
    int code;
    const char* text;
};

// Each row's error is thrown inside RunCall under the name "f", and the returned code and the
// stored text are compared with the row.
TEST(ApiErrorTest, EveryKindOfErrorBecomesItsCodeWithItsText)
{
    // Where the error has a source, the text runs: function, summary, message, then source, kind
    // and message again in brackets. An ApiError or a standard exception has no source, so no
    // brackets follow.
    const Case cases[] = {
        {"busy", [] { throw lcl::PrinterBuzyException(L"Unable to acquire 'x' event", L"Lock()"); },
         TP7XX_ERROR_BUSY,
         "f: the printer is busy: another program is talking to it (its access lock stayed taken "
         "for 5 "
         "s) [Lock(): PrinterBuzyException: Unable to acquire 'x' event]"},
        {"short write", [] { throw lcl::TPException(L"could not write 3 bytes", L"W()"); },
         TP7XX_ERROR_IO,
         "f: the printer took only part of a command: could not write 3 bytes [W(): TPException: "
         "could not write 3 bytes]"},
        {"refused",
         [] { throw common::PrintDeviceConnectionException(L"Connection refused", L"T()"); },
         TP7XX_ERROR_CONNECTION,
         "f: cannot connect: Connection refused [T(): PrintDeviceConnectionException: Connection "
         "refused]"},
        {"usb read time-out",
         [] {
             // The fault's kind picks the code: TimedOut gives TP7XX_ERROR_TIMEOUT, while
             // ClosedByPrinter on the same exception class, further down, gives TP7XX_ERROR_IO.
             throw common::PrintDeviceReadException(
                 L"Unable to read data from UsbPrint device, timeout", L"R()",
                 {common::FaultStep::Receive, common::FaultKind::TimedOut});
         },
         TP7XX_ERROR_TIMEOUT,
         "f: the printer did not answer: Unable to read data from UsbPrint device, timeout [R(): "
         "PrintDeviceReadException: Unable to read data from UsbPrint device, timeout]"},
        {"usb write time-out",
         [] {
             // The step picks the summary: Send says the printer took no more bytes, Receive that
             // it did not answer. The kind in brackets is UsbPrintDeviceWriteException, which is
             // not the C++ class name thrown here.
             throw common::PrintDeviceWriteException(
                 L"Unable to write data to UsbPrint device, timeout", L"W()",
                 {common::FaultStep::Send, common::FaultKind::TimedOut});
         },
         TP7XX_ERROR_TIMEOUT,
         "f: the printer took no more bytes in time: Unable to write data to UsbPrint device, "
         "timeout "
         "[W(): UsbPrintDeviceWriteException: Unable to write data to UsbPrint device, timeout]"},
        {"cut reply",
         [] {
             // The last two numbers are the bytes received and the bytes expected, the same 10 and
             // 32 as in the message.
             throw common::PrintDeviceReadException(
                 L"connection closed by the printer after 10 of 32 bytes", L"R()",
                 {common::FaultStep::Receive, common::FaultKind::ClosedByPrinter, 0, 10, 32});
         },
         TP7XX_ERROR_IO,
         "f: the reply came short: connection closed by the printer after 10 of 32 bytes [R(): "
         "PrintDeviceReadException: connection closed by the printer after 10 of 32 bytes]"},
        {"system", [] { throw common::Win32Error(5, L"Enum()"); }, TP7XX_ERROR_SYSTEM, nullptr},
        {"configuration manager", [] { throw common::ConfigurationManagerError(13, L"P()"); },
         TP7XX_ERROR_SYSTEM, nullptr},
        {"other library error",
         [] { throw common::InvalidOperationException(L"not now", L"Op()"); }, TP7XX_ERROR_INTERNAL,
         "f: not now [Op(): InvalidOperationException: not now]"},
        {"api error", [] { throw capi::ApiError(TP7XX_ERROR_NOT_FOUND, "no such queue"); },
         TP7XX_ERROR_NOT_FOUND, "f: no such queue"},
        {"memory", [] { throw std::bad_alloc(); }, TP7XX_ERROR_OUT_OF_MEMORY, nullptr},
        {"standard library", [] { throw std::out_of_range("invalid vector subscript"); },
         TP7XX_ERROR_INTERNAL, "f: invalid vector subscript"},
        {"anything", [] { throw 42; }, TP7XX_ERROR_INTERNAL, "f: unknown error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(capi::RunCall("f", c.raise), c.code);
        if (c.text != nullptr) {
            EXPECT_STREQ(capi::LastError(), c.text);
        } else {
            // rfind with position 0 can match at the very start only, so this is a test for the
            // prefix "f: ".
            EXPECT_EQ(std::string(capi::LastError()).rfind("f: ", 0), 0u) << capi::LastError();
        }
    }
}

TEST(ApiErrorTest, ASuccessClearsTheTextAndEachThreadKeepsItsOwn)
{
    EXPECT_EQ(capi::RunCall("f", [] { throw capi::ApiError(TP7XX_ERROR_BUSY, "held"); }),
              TP7XX_ERROR_BUSY);
    // The start value differs from the empty text expected, so a thread that never stored anything
    // would fail the check.
    std::string otherThreadsText = "not run";
    // The new thread first reads its own text, still empty despite the failure here, then fails
    // itself. join makes the string readable here without a race.
    std::thread([&] {
        otherThreadsText = capi::LastError();
        capi::RunCall("g", [] { throw capi::ApiError(TP7XX_ERROR_IO, "cut"); });
    }).join();
    EXPECT_EQ(otherThreadsText, "");
    // The other thread's "g: cut" has not replaced this thread's text.
    EXPECT_STREQ(capi::LastError(), "f: held");

    EXPECT_EQ(capi::RunCall("f", [] {}), TP7XX_OK);
    EXPECT_STREQ(capi::LastError(), "");
}

} // namespace
