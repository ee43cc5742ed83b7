#pragma once
// A USB printer for the length of one host call. Every operation that talks to the printer runs
// one exchange: take the printer access lock, open a fresh transport, check readiness where the
// command needs it, write the command, read its fixed-length reply, end the exchange where the
// command needs it. In each operation the lock is declared before the transport, so the
// transport is closed before the lock is given back on every way out, errors included.
//
// PrintDevice is the transport class (constructed from the device path), Lock the printer
// access lock (constructed from the printer's record and a time-out in milliseconds).
#include "common/byte_view.h"
#include "common/print_device.h"
#include "lcl/device_exchange.h"
#include "lcl/device_exchange_timing.h"
#include "lcl/device_info.h"
#include "lcl/firmware_block.h"
#include "lcl/firmware_version.h"
#include "lcl/nfc_tag_data.h"
#include "lcl/pbb_configuration.h"
#include "lcl/status_info.h"
#include "lcl/tp_commands.h"
#include "lcl/tp_device_core.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace quor::lcl {

template <class PrintDevice, class Lock>
class TpDevice : public TpDeviceCore {
public:
    explicit TpDevice(DeviceInfo deviceInfo)
        : TpDeviceCore(L"TpDevice::WriteData()", L"TpDevice::ReadData()"),
          deviceInfo(std::move(deviceInfo))
    {
    }

    virtual ~TpDevice() = default;

    virtual DeviceInfo GetDeviceInfo() const { return deviceInfo; }

    // Sends the status request with `statusArgument` and decodes the 32-byte reply.
    virtual std::unique_ptr<StatusInfo> QueryStatus(common::ITpPrintDevice& printDevice,
                                                    std::uint8_t statusArgument)
    {
        return std::make_unique<StatusInfo>(RequestStatus(*this, printDevice, statusArgument));
    }

    // The raw 32-byte record, whatever the printer is doing: no readiness check, no end of
    // exchange.
    virtual std::vector<std::uint8_t> GetStatus()
    {
        Lock lock(deviceInfo, ExchangeLockTimeoutMs);
        auto printDevice = CreatePrintDevice();
        return RequestStatus(*this, *printDevice, commands::HostStatusArgument);
    }

    // Empty when the printer is still printing.
    virtual std::unique_ptr<FirmwareVersion> GetFirmwareVersion()
    {
        Lock lock(deviceInfo, ExchangeLockTimeoutMs);
        auto printDevice = CreatePrintDevice();
        if (!WaitWhilePrinting(*printDevice)) {
            return nullptr;
        }
        const auto reply = Request(*printDevice, commands::ReadFirmwareVersion(),
                                   commands::FirmwareVersionReplyLength);
        EndExchange(*printDevice);
        return std::make_unique<FirmwareVersion>(reply);
    }

    // Empty when the printer is not idle, also after one retry.
    virtual std::unique_ptr<NfcTagData> GetNfcTagData()
    {
        Lock lock(deviceInfo, ExchangeLockTimeoutMs);
        auto printDevice = CreatePrintDevice();
        if (!IsIdleAfterOneRetry(*this, *printDevice, Clock(), ReadinessRetryPauseMs)) {
            return nullptr;
        }
        const auto tag = Request(*printDevice, commands::ReadNfcTag(), commands::NfcTagReplyLength);
        EndExchange(*printDevice);
        return std::make_unique<NfcTagData>(tag);
    }

    // The 61-byte record, or empty when the printer is still printing.
    virtual std::vector<std::uint8_t> GetNetworkConfiguration()
    {
        Lock lock(deviceInfo, ExchangeLockTimeoutMs);
        auto printDevice = CreatePrintDevice();
        if (!WaitWhilePrinting(*printDevice)) {
            return {};
        }
        auto record = Request(*printDevice, commands::ReadNetworkConfiguration(),
                              commands::NetworkConfigurationReplyLength);
        EndExchange(*printDevice);
        record.erase(record.begin(), record.begin() + commands::NetworkConfigurationReplyPrefix);
        return record;
    }

    // True once the write frame went out in full; the printer does not answer it, so whether
    // it took the settings shows only in a later read-back. False for a record that is not 61
    // bytes long (the lock is taken and given back, no transport is opened and nothing is sent)
    // or a printer that is still printing. The operation
    // takes a copy of its own by its signature, which callers and overrides rely on.
    // NOLINTNEXTLINE(performance-unnecessary-value-param)
    virtual bool SetNetworkConfiguration(std::vector<std::uint8_t> configuration)
    {
        Lock lock(deviceInfo, ExchangeLockTimeoutMs);
        if (configuration.size() != commands::NetworkConfigurationLength) {
            return false;
        }
        auto printDevice = CreatePrintDevice();
        if (!WaitWhilePrinting(*printDevice)) {
            return false;
        }
        WriteData(*printDevice, commands::WriteNetworkConfiguration(configuration));
        EndExchange(*printDevice);
        return true;
    }

    // Empty when the printer is still printing.
    virtual std::unique_ptr<PbbConfiguration> GetPbbConfiguration()
    {
        Lock lock(deviceInfo, ExchangeLockTimeoutMs);
        auto printDevice = CreatePrintDevice();
        if (!WaitWhilePrinting(*printDevice)) {
            return nullptr;
        }
        auto block = Request(*printDevice, commands::ReadPbbConfiguration(),
                             commands::PbbConfigurationReplyLength);
        EndExchange(*printDevice);
        block.erase(block.begin(), block.begin() + commands::PbbConfigurationReplyPrefix);
        return std::make_unique<PbbConfiguration>(block);
    }

    // Only the low byte reaches the printer. A printer that is not idle gets nothing, and the
    // caller is not told.
    virtual void SetPrintDensity(std::uint16_t density)
    {
        Lock lock(deviceInfo, ExchangeLockTimeoutMs);
        auto printDevice = CreatePrintDevice();
        if (!IsIdle(*printDevice)) {
            return;
        }
        WriteData(*printDevice, commands::SetPrintDensity(density));
    }

    // False when the printer is not idle, also after one retry; the data is then not sent.
    virtual bool SendPrintData(const std::vector<std::uint8_t>& data)
    {
        return SendPrintDataOf(data);
    }

    // The same for print data held elsewhere (read into memory of its own, a C caller's block),
    // which goes to the transport in place.
    bool SendPrintData(common::ByteView data) { return SendPrintDataOf(data); }

    virtual bool SendPbbFw(const std::vector<std::uint8_t>& data, std::uint32_t value)
    {
        return WriteFwData(PbbFirmwareDelayMs, data, value);
    }

    virtual std::unique_ptr<common::ITpPrintDevice> CreatePrintDevice()
    {
        return std::make_unique<PrintDevice>(deviceInfo.usbPrintDevicePath);
    }

    virtual bool IsIdle(common::ITpPrintDevice& printDevice)
    {
        return QueryStatus(printDevice, commands::ReadinessStatusArgument)->printState ==
               StatusInfo::Idle;
    }

    // Only a printer that is still printing after one pause fails; one in an error state
    // passes after the pause.
    virtual bool WaitWhilePrinting(common::ITpPrintDevice& printDevice)
    {
        if (QueryStatus(printDevice, commands::ReadinessStatusArgument)->printState ==
            StatusInfo::Idle) {
            return true;
        }
        Clock().Pause(ReadinessRetryPauseMs);
        return QueryStatus(printDevice, commands::ReadinessStatusArgument)->printState !=
               StatusInfo::Printing;
    }

    virtual bool EndExchange(common::ITpPrintDevice& printDevice)
    {
        WriteData(printDevice, commands::EndOfExchange());
        return true;
    }

    // Header, pause of `delay` ms with the lock held (so nobody gets between header and
    // block), block. Written in whatever state the printer is; nothing is read back. A block
    // too long for the header's 32-bit length raises TPException once the lock is taken, before
    // the transport is opened, so nothing reaches the printer.
    virtual bool WriteFwData(std::uint32_t delay, const std::vector<std::uint8_t>& data,
                             std::uint32_t value)
    {
        Lock lock(deviceInfo, ExchangeLockTimeoutMs);
        const auto header = BuildFirmwareBlockHeader(data.size(), value);
        auto printDevice = CreatePrintDevice();
        WriteData(*printDevice, header);
        Clock().Pause(delay);
        WriteData(*printDevice, data);
        return true;
    }

private:
    template <class Data>
    bool SendPrintDataOf(const Data& data)
    {
        Lock lock(deviceInfo, ExchangeLockTimeoutMs);
        auto printDevice = CreatePrintDevice();
        return SendPrintDataWhenIdle(*this, *printDevice, Clock(), ReadinessRetryPauseMs, data);
    }

    // A command and its reply; the caller ends the exchange.
    template <std::size_t Length>
    std::vector<std::uint8_t> Request(common::ITpPrintDevice& printDevice,
                                      const commands::Frame<Length>& frame,
                                      std::uint64_t replyLength)
    {
        WriteData(printDevice, frame);
        std::vector<std::uint8_t> reply;
        ReadData(printDevice, reply, replyLength);
        return reply;
    }

    DeviceInfo deviceInfo;
};

} // namespace quor::lcl
