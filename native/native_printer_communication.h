#pragma once
// The three operations a host can call, one Printer object per call. Errors of the library's
// own kind end as the empty result inside; any other error leaves these functions unchanged.
#include "lcl/network_configuration.h"
#include "route/failure.h"

#include <cstdint>
#include <vector>

namespace quor::lcl {
class ISetupApi;
}

namespace quor::native {

class NativePrinterCommunication {
public:
    // A null printerName is the empty name. setupApi is what the USB enumeration asks; null
    // means the system's. `why`, when given, receives the reason of an empty result, -1, 1 or 2
    // (code Ok otherwise); the results themselves are the same either way.
    static std::vector<std::uint8_t> GetStatus(const wchar_t* printerName, bool isNetworked,
                                               bool hasRollSwitching,
                                               lcl::ISetupApi* setupApi = nullptr,
                                               Failure* why = nullptr);
    static std::vector<std::uint8_t> GetEthernetConfiguration(const wchar_t* printerName,
                                                              lcl::ISetupApi* setupApi = nullptr,
                                                              Failure* why = nullptr);
    // The observer (for tools that show the confirmation as it goes) hears of every read-back.
    static std::int32_t SetEthernetConfiguration(const wchar_t* printerName,
                                                 std::vector<std::uint8_t> ethernetConfiguration,
                                                 lcl::ISetupApi* setupApi = nullptr,
                                                 const lcl::ReadBackObserver& observer = {},
                                                 Failure* why = nullptr);
};

} // namespace quor::native
