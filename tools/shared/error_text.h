#pragma once
// What people are told when something fails: the reason in their words, and what to try. Every
// command, doctor and watch tell a failure through here, from the currency every surface of the
// library speaks (native::Failure: the C API's result code, the message and, where known, the
// cause), so one fault reads the same in all of them. The library's class names and internal
// object names (the lock's event name, the raising function) stay in its own log lines, which
// --verbose shows.
#include "common/exception.h"
#include "native/c_result.h"
#include "route/failure.h"

#include <string>

namespace tp7xx::cli {

struct ErrorText {
    std::string reason; // "cannot connect: Connection refused"
    std::string hint;   // "check that the printer is switched on ..."; empty when none fits
};

// A failure as the route, the fleet engine and the library's errors report it. The cause picks
// the advice more closely than the code can (an unknown queue and an unplugged printer are both
// NotFound); a failure without one (the C API's own) is advised by its code.
ErrorText DescribeFailure(const quor::native::Failure& failure);
// The failure with the system's own reason for the call that failed added, worded by the system
// from the error number its fault carries, where the message does not say it already ("reading
// the reply failed: Unable to read data from UsbPrint device (Input/output error)"). Neither a
// missing device nor one the user may not open gets it: their words say more.
quor::native::Failure WithSystemReason(quor::native::Failure failure);

// An error of the library's own kind, as every surface tells it (native::FailureOf), with the
// system's own reason added (WithSystemReason). usbDevicePath, UTF-8, is the USB print interface
// the exchange used, if any: a device the user may not open is told so.
quor::native::Failure FailureOfError(const quor::common::Exception& error,
                                     const std::string& usbDevicePath = {});

// The advice that depends on the system: how a user gets access to a device, how the spooler
// is brought back.
std::string AccessDeniedHint();
std::string SpoolerUnavailableHint();

} // namespace tp7xx::cli
