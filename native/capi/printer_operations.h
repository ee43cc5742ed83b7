#pragma once
// Every printer operation of the C API, on the route a target gives: the device class for that
// route is built for the one operation and dropped after it, as the host calls do. A result
// the printer did not give (it was printing, or not idle) raises ApiError NOT_READY; an
// operation that a network printer does not offer raises ApiError NOT_SUPPORTED before any
// traffic. Errors of the library's own kind pass unchanged.
#include "common/byte_view.h"
#include "lcl/firmware_version.h"
#include "lcl/nfc_tag_data.h"
#include "lcl/pbb_configuration.h"
#include "lcl/network_configuration.h"
#include "native/capi/printer_target.h"
#include "native/export/tp7xx.h"

#include <cstdint>
#include <vector>

namespace quor::capi {

using Bytes = std::vector<std::uint8_t>;

// Where a block's progress goes; callback may be null.
struct ProgressSink {
    tp7xx_progress_callback callback = nullptr;
    void* context = nullptr;
};

Bytes ReadStatus(const PrinterTarget& target);
lcl::FirmwareVersion ReadFirmwareVersion(const PrinterTarget& target);
lcl::PbbConfiguration ReadPbbConfiguration(const PrinterTarget& target);
lcl::NfcTagData ReadNfcTagData(const PrinterTarget& target);
void SetPrintDensity(const PrinterTarget& target, std::uint8_t density);
// The caller's bytes go to the printer from where they lie.
void SendPrintData(const PrinterTarget& target, common::ByteView data, ProgressSink progress);
void WriteFirmwareData(const PrinterTarget& target, std::uint32_t delayMs, const Bytes& data,
                       std::uint32_t value, ProgressSink progress);
void SendPbbFirmware(const PrinterTarget& target, const Bytes& data, std::uint32_t value,
                     ProgressSink progress);
Bytes ReadNetworkConfiguration(const PrinterTarget& target);
// 0 confirmed, 1 not written (still printing), 2 never confirmed.
int WriteNetworkConfiguration(const PrinterTarget& target, const Bytes& record,
                              const lcl::ReadBackObserver& observer);

} // namespace quor::capi
