#pragma once
// A network printer for the length of one host call: the same exchange as TpDevice over a TCP
// connection to the printer's address, with the smaller command set a network printer is asked
// for. In each operation the lock is declared before the transport, so the connection is closed
// before the lock is given back on every way out.
//
// PrintDevice is the transport class (constructed from the address text), Lock the printer
// access lock (constructed from the printer's record and a time-out in milliseconds).
#include "common/byte_view.h"
#include "common/print_device.h"
#include "lcl/device_exchange.h"
#include "lcl/device_exchange_timing.h"
#include "lcl/device_info.h"
#include "lcl/status_info.h"
#include "lcl/tp_commands.h"
#include "lcl/tp_device_core.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quor::lcl {

template <class PrintDevice, class Lock>
class TpNetworkDevice : public TpDeviceCore {
public:
    TpNetworkDevice(DeviceInfo deviceInfo, std::wstring ipAddress)
        : TpDeviceCore(L"TpNetworkDevice::WriteData()", L"TpNetworkDevice::ReadData()"),
          deviceInfo(std::move(deviceInfo)), ipAddress(std::move(ipAddress))
    {
    }

    virtual ~TpNetworkDevice() = default;

    // The raw 32-byte record, whatever the printer is doing.
    virtual std::vector<std::uint8_t> GetStatus()
    {
        Lock lock(deviceInfo, ExchangeLockTimeoutMs);
        auto printDevice = CreatePrintDevice();
        return RequestStatus(*this, *printDevice, commands::HostStatusArgument);
    }

    // False when the printer is not idle, also after one retry; the data is then not sent.
    virtual bool SendPrintData(const std::vector<std::uint8_t>& data)
    {
        return SendPrintDataOf(data);
    }

    // The same for print data held elsewhere (read into memory of its own, a C caller's block),
    // which goes to the transport in place.
    bool SendPrintData(common::ByteView data) { return SendPrintDataOf(data); }

    virtual std::unique_ptr<common::ITpPrintDevice> CreatePrintDevice()
    {
        return std::make_unique<PrintDevice>(ipAddress);
    }

    // Asks for the status itself: the network device has no QueryStatus of its own.
    virtual bool IsIdle(common::ITpPrintDevice& printDevice)
    {
        return StatusInfo(RequestStatus(*this, printDevice, commands::ReadinessStatusArgument))
                   .printState == StatusInfo::Idle;
    }

    virtual bool EndExchange(common::ITpPrintDevice& printDevice)
    {
        WriteData(printDevice, commands::EndOfExchange());
        return true;
    }

private:
    template <class Data>
    bool SendPrintDataOf(const Data& data)
    {
        Lock lock(deviceInfo, ExchangeLockTimeoutMs);
        auto printDevice = CreatePrintDevice();
        return SendPrintDataWhenIdle(*this, *printDevice, Clock(), NetworkReadinessRetryPauseMs,
                                     data);
    }

    DeviceInfo deviceInfo;
    std::wstring ipAddress;
};

} // namespace quor::lcl
