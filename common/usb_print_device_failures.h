#pragma once
// What the USB transport logs and raises when a transfer fails, on every system. Each kind of
// failure has one function here, so that the texts of the two directions and of the two systems
// stay the same. Each logs one error line that names the operation and the device path and then
// raises through LogAndThrow, so that a failure leaves two error lines.
#include "common/fault.h"

#include <cstdint>
#include <string>

namespace quor::common {

// The texts of one direction of transfer.
struct UsbTransfer {
    const wchar_t* logName;       // how the log lines name the operation: "WriteBytes", "Read"
    const wchar_t* operationName; // the operation itself: "WriteBytes", "ReadBytes"
    const wchar_t* source;        // "UsbPrintDevice::WriteBytes()", "UsbPrintDevice::ReadBytes()"
    // The source of a request that the system refuses at once; hosts know the write's without
    // its parentheses.
    const wchar_t* refusedSource;
    const wchar_t* failed; // "Unable to write data to UsbPrint device", ...
    // A read that completes empty has brought nothing yet and is asked again within its time; a
    // write that takes nothing makes no progress.
    bool emptyMeansNothingYet;
    // The step of an exchange its faults are met at.
    FaultStep step;
    // The bound of one request.
    std::uint32_t boundMs;
};

extern const UsbTransfer UsbWrite;
extern const UsbTransfer UsbRead;

// "<logName>(<path>) failed: <system text>": the system refused the request at once.
[[noreturn]] void RaiseTransferRefused(const UsbTransfer& transfer, const std::wstring& path,
                                       std::uint32_t errorCode);
// "<logName>(<path>) failed: timeout": the request's time ran out.
[[noreturn]] void RaiseTransferTimedOut(const UsbTransfer& transfer, const std::wstring& path);
// "<logName>(<path>): <call> failed: <system text>": waiting for the request failed.
[[noreturn]] void RaiseTransferWaitFailed(const UsbTransfer& transfer, const std::wstring& path,
                                          const wchar_t* call, std::uint32_t errorCode);
// "<operationName>(<path>): <call> failed <system text>": the request ended, and asking the
// system how failed; the message names the call.
[[noreturn]] void RaiseTransferResultFailed(const UsbTransfer& transfer, const std::wstring& path,
                                            const wchar_t* call, std::uint32_t errorCode);
// "<logName>(<path>) failed: <reason>", for a failure the system reports without a code, of
// the kind given (HungUp, NoProgress); the reason is the kind's words (common::FaultText).
[[noreturn]] void RaiseTransferFailed(const UsbTransfer& transfer, const std::wstring& path,
                                      FaultKind kind);

} // namespace quor::common
