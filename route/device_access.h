#pragma once
// A USB print interface that could not be opened, looked at once more to say why in words a user
// can act on: a path that names nothing (the printer is unplugged or switched off), a path that
// names something that is no printer's device (a file, a folder, /dev/null: the transport
// refuses it at once) and a device the user may not open (and what would let them) read
// differently from other refusals.
#include "route/failure.h"

#include <optional>
#include <string>

namespace quor::native {

struct DeviceProblem {
    Cause cause; // DeviceMissing, Refused (no printer's device) or AccessDenied
    std::wstring text;
};

// None when neither is the case, or it cannot be told without disturbing the device.
// Linux looks at the node itself (stat, its kind and the access check of the effective user),
// never opening it. Windows opens the device once more and closes it at once; a simulator's named pipe
// is left alone, because each open there takes a connection.
std::optional<DeviceProblem> ExplainUnopenedDevice(const std::wstring& path);

} // namespace quor::native
