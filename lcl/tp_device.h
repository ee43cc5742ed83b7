#pragma once
// A USB printer for the length of one host call. Every operation that talks to the printer runs
// one exchange: take the printer access lock, open a fresh transport, check readiness where the
// command needs it, write the command, read its fixed-length reply, end the exchange where the
// command needs it. In each operation the lock is declared before the transport, so the
// transport is closed before the lock is given back on every way out, errors included.
//
// PrintDevice is the transport class (constructed from the device path), Lock the printer
// access lock (constructed from the printer's record and a time-out in milliseconds).
#include "common/print_device.h"
#include "lcl/device_exchange.h"
#include "lcl/device_info.h"
#include "lcl/firmware_block.h"
#include "lcl/firmware_version.h"
#include "lcl/nfc_tag_data.h"
#include "lcl/pbb_configuration.h"
#include "lcl/status_info.h"
#include "lcl/tp_commands.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace quor::lcl {

// Fixed waits of the protocol, in milliseconds.
constexpr std::uint32_t ExchangeLockTimeoutMs = 5000;
constexpr std::uint32_t ReadinessRetryPauseMs = 3000;
constexpr std::uint32_t PbbFirmwareDelayMs = 1000;

template <class PrintDevice, class Lock>
class TpDevice {
public:
    explicit TpDevice(DeviceInfo deviceInfo) : deviceInfo(std::move(deviceInfo)) {}

    virtual ~TpDevice() = default;

    virtual DeviceInfo GetDeviceInfo() const { return deviceInfo; }

    // Sends the status request with `statusArgument` and decodes the 32-byte reply.
    virtual std::unique_ptr<StatusInfo> QueryStatus(common::ITpPrintDevice& printDevice,
                                                    std::uint8_t statusArgument)
    {
        WriteData(printDevice, commands::StatusRequest(statusArgument));
        std::vector<std::uint8_t> reply;
        ReadData(printDevice, reply, commands::StatusReplyLength);
        return std::make_unique<StatusInfo>(reply);
    }

    // The raw 32-byte record, whatever the printer is doing: no readiness check, no end of
    // exchange.
    virtual std::vector<std::uint8_t> GetStatus()
    {
        Lock lock(deviceInfo, ExchangeLockTimeoutMs);
        auto printDevice = CreatePrintDevice();
        WriteData(*printDevice, commands::StatusRequest(commands::HostStatusArgument));
        std::vector<std::uint8_t> record;
        ReadData(*printDevice, record, commands::StatusReplyLength);
        return record;
    }

    // Empty when the printer is still printing.
    virtual std::unique_ptr<FirmwareVersion> GetFirmwareVersion()
    {
        Lock lock(deviceInfo, ExchangeLockTimeoutMs);
        auto printDevice = CreatePrintDevice();
        if (!WaitWhilePrinting(*printDevice)) {
            return nullptr;
        }
        const auto reply = Query(*printDevice, commands::ReadFirmwareVersion(),
                                 commands::FirmwareVersionReplyLength);
        return std::make_unique<FirmwareVersion>(reply);
    }

    // Empty when the printer is not idle, also after one retry.
    virtual std::unique_ptr<NfcTagData> GetNfcTagData()
    {
        Lock lock(deviceInfo, ExchangeLockTimeoutMs);
        auto printDevice = CreatePrintDevice();
        if (!IsIdleAfterOneRetry(*printDevice, ReadinessRetryPauseMs)) {
            return nullptr;
        }
        const auto tag = Query(*printDevice, commands::ReadNfcTag(), commands::NfcTagReplyLength);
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
        const auto reply = Query(*printDevice, commands::ReadNetworkConfiguration(),
                                 commands::NetworkConfigurationReplyLength);
        return {reply.begin() + commands::NetworkConfigurationReplyPrefix, reply.end()};
    }

    // True once the write frame went out in full; the printer does not answer it, so whether
    // it took the settings shows only in a later read-back. False for a record that is not 61
    // bytes long (nothing is opened then) or a printer that is still printing.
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
        const auto reply = Query(*printDevice, commands::ReadPbbConfiguration(),
                                 commands::PbbConfigurationReplyLength);
        const std::vector<std::uint8_t> block(reply.begin() + commands::PbbConfigurationReplyPrefix,
                                              reply.end());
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
        Lock lock(deviceInfo, ExchangeLockTimeoutMs);
        auto printDevice = CreatePrintDevice();
        if (!IsIdleAfterOneRetry(*printDevice, ReadinessRetryPauseMs)) {
            return false;
        }
        WriteData(*printDevice, data);
        EndExchange(*printDevice);
        return true;
    }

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
        Pause(ReadinessRetryPauseMs);
        return QueryStatus(printDevice, commands::ReadinessStatusArgument)->printState !=
               StatusInfo::Printing;
    }

    virtual bool EndExchange(common::ITpPrintDevice& printDevice)
    {
        WriteData(printDevice, commands::EndOfExchange());
        return true;
    }

    // Header, pause of `delay` ms with the lock held (so nobody gets between header and
    // block), block. Written in whatever state the printer is; nothing is read back.
    virtual bool WriteFwData(std::uint32_t delay, const std::vector<std::uint8_t>& data,
                             std::uint32_t value)
    {
        Lock lock(deviceInfo, ExchangeLockTimeoutMs);
        auto printDevice = CreatePrintDevice();
        const auto header = BuildFirmwareBlockHeader(data.size(), value);
        WriteData(*printDevice, std::vector<std::uint8_t>(header.begin(), header.end()));
        Pause(delay);
        WriteData(*printDevice, data);
        return true;
    }

    void WriteData(common::ITpPrintDevice& printDevice, const std::vector<std::uint8_t>& bytes)
    {
        WriteFrame(printDevice, bytes, L"TpDevice::WriteData()");
        printDevice.DeregisterWriteProgressCallback();
    }

    void ReadData(common::ITpPrintDevice& printDevice, std::vector<std::uint8_t>& buffer,
                  std::uint64_t length)
    {
        ReadReply(printDevice, buffer, length, L"TpDevice::ReadData()");
    }

protected:
    // Every fixed pause of the protocol goes through here, on the calling thread.
    virtual void Pause(std::uint32_t milliseconds)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }

private:
    bool IsIdleAfterOneRetry(common::ITpPrintDevice& printDevice, std::uint32_t pauseMs)
    {
        if (IsIdle(printDevice)) {
            return true;
        }
        Pause(pauseMs);
        return IsIdle(printDevice);
    }

    // Command, its reply, end of exchange.
    std::vector<std::uint8_t> Query(common::ITpPrintDevice& printDevice,
                                    const std::vector<std::uint8_t>& frame,
                                    std::uint64_t replyLength)
    {
        WriteData(printDevice, frame);
        std::vector<std::uint8_t> reply;
        ReadData(printDevice, reply, replyLength);
        EndExchange(printDevice);
        return reply;
    }

    DeviceInfo deviceInfo;
};

} // namespace quor::lcl
