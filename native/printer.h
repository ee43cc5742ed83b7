#pragma once
// One host call's printer: the spooler's answer for the queue name decides whether the printer
// is reached over USB or over the network, and every error of the library's own kind that the
// operation meets ends here as the empty result. Nothing is kept between calls; why the call
// gave its empty result (or -1, 1 or 2) is kept on the object for the caller to read.
#include "lcl/device_info.h"
#include "lcl/network_configuration.h"
#include "lcl/discovery/spooler_info.h"
#include "route/failure.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quor::lcl {
class ISetupApi;
}

namespace quor::native {

class Printer {
public:
    // A queue without both a driver and a port leaves the name empty: every operation then ends
    // at once. The name is never null (the entry functions make a null name the empty one), and
    // an empty one is never sent to the spooler. setupApi is what the USB enumeration asks; null
    // means the system's.
    explicit Printer(const wchar_t* printerName, lcl::ISetupApi* setupApi = nullptr);
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;

    // The 32-byte status record or empty. hasRollSwitching has no effect.
    std::vector<std::uint8_t> GetStatus(bool isNetworked, bool hasRollSwitching);
    // The 61-byte network configuration record or empty; USB ports only.
    std::vector<std::uint8_t> GetEthernetConfiguration();
    // 0 confirmed, 1 not written, 2 never confirmed, -1 no USB printer for the queue or a
    // library error. The observer, if any, hears of every read-back as it arrives.
    std::int32_t SetEthernetConfiguration(std::vector<std::uint8_t> configuration,
                                          const lcl::ReadBackObserver& observer = {});

    // Why the last operation gave the empty result, -1, 1 or 2: the route's reason or the
    // library error it met. Code Ok after a record or 0.
    const Failure& LastFailure() const { return failure; }

private:
    // Runs the operation with its failures kept: the route's (FailureError) and the library's
    // own errors, told with the USB device path the operation sets once it knows it.
    template <class Result, class Operation>
    Result Guarded(Result emptyResult, Operation&& operation);

    std::wstring printerName;
    SpoolerInfo spoolerInfo;
    lcl::ISetupApi* setupApi;
    Failure failure;
};

} // namespace quor::native
