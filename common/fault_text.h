#pragma once
// The words of a fault (common/fault.h) as the TCP transport says them in its errors' messages,
// and as the fleet's event loop says them for the same fault, so that a fault reads the same
// whichever of the two met it. Words for people; route/failure.h gives a fault its code and cause.
#include "common/fault.h"

#include <string>

namespace quor::common {

// The system's text for a socket error; its number where the system has no text (Wine has none
// for a time-out), so that a message never comes out empty. A call that the descriptor limit
// stopped says which limit and how to raise it.
std::wstring SocketErrorText(int error);

// What moved before the fault, where that is the point: "connection closed by the printer after
// N of M bytes", "connection took no more bytes after N of M bytes", and for a reply whose time
// ran out after part of it came "no complete reply within T ms; N of M bytes arrived" (a printer
// that answered in part did answer); for a USB device that hung up or took nothing, "the device
// hung up", "no progress". Otherwise the system's text for the fault's number.
std::wstring FaultText(const Fault& fault);

} // namespace quor::common
