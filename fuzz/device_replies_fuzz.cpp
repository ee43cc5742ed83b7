// The device classes' reply handling: TpDevice and TpNetworkDevice operations over a stand-in
// transport and a stand-in lock whose every answer comes from the input (reply bytes in pieces
// of any size, short writes, a transport that will not open, a read error, a busy lock).
// Checked: only the library's own errors escape, each with a fault the one table (route/)
// tells as the transport's or the lock's (never the library's own fault), and a reply that
// failed after part of it came as a short one; a status record is exactly 32 bytes and a network
// configuration exactly 61 or none; the transport is always gone before the lock is given back,
// and neither outlives the operation.
#include "common/exception.h"
#include "common/log_and_throw.h"
#include "lcl/network_configuration.h"
#include "lcl/tp_device.h"
#include "lcl/tp_exception.h"
#include "lcl/tp_network_device.h"
#include "route/failure.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

void Require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// The device classes build their transport and lock themselves, from a path or a record only.
FuzzedDataProvider* script = nullptr;
int openTransports = 0;
int heldLocks = 0;

class ScriptedTransport : public quor::common::ITpPrintDevice {
public:
    explicit ScriptedTransport(const std::wstring&)
    {
        if (script->ConsumeIntegralInRange<int>(0, 15) == 0) {
            quor::common::LogAndThrow(
                quor::common::PrintDeviceConnectionException(L"scripted", L"ScriptedTransport()"));
        }
        ++openTransports;
    }
    ~ScriptedTransport() override { --openTransports; }

    std::uint64_t Write(const std::vector<std::uint8_t>& data) override
    {
        return WriteBytes(data.data(), data.size());
    }
    std::vector<std::uint8_t> Read(std::uint64_t bufSize) override
    {
        switch (script->ConsumeIntegralInRange<int>(0, 15)) {
        case 0:
            quor::common::LogAndThrow(quor::common::PrintDeviceReadException(
                L"scripted", L"ScriptedTransport::Read",
                {quor::common::FaultStep::Receive, quor::common::FaultKind::TimedOut}));
        case 1:
            // A transport may deliver more than asked; the reader keeps only its reply.
            return script->ConsumeBytes<std::uint8_t>(bufSize + 8);
        default:
            return script->ConsumeBytes<std::uint8_t>(
                script->ConsumeIntegralInRange<std::uint64_t>(0, bufSize));
        }
    }
    std::uint64_t WriteBytes(const std::uint8_t*, std::uint64_t bufSize) override
    {
        return script->ConsumeIntegralInRange<int>(0, 31) == 0
                   ? script->ConsumeIntegralInRange<std::uint64_t>(0, bufSize)
                   : bufSize;
    }
    std::uint64_t ReadBytes(std::uint8_t*, std::uint64_t) override { return 0; }
    void RegisterWriteProgressCallback(std::function<void()>) override {}
    void DeregisterWriteProgressCallback() override {}
    std::uint64_t GetBufferChunkSize() const override { return 0; }
};

class ScriptedLock {
public:
    ScriptedLock(const quor::lcl::DeviceInfo&, std::uint32_t)
    {
        if (script->ConsumeIntegralInRange<int>(0, 15) == 0) {
            quor::common::LogAndThrow(
                quor::lcl::PrinterBuzyException(L"scripted", L"ScriptedLock()"));
        }
        ++heldLocks;
    }
    ~ScriptedLock()
    {
        Require(openTransports == 0);
        --heldLocks;
    }
    ScriptedLock(const ScriptedLock&) = delete;
    ScriptedLock& operator=(const ScriptedLock&) = delete;
};

// The protocol's pauses cost nothing here: they move this clock on at once, so a reply's bound
// comes after the same reads it would come after in real time.
class InstantClock : public quor::lcl::ExchangeClock {
public:
    TimePoint Now() override { return now; }
    void Pause(std::uint32_t milliseconds) override
    {
        now += std::chrono::milliseconds(milliseconds);
    }

private:
    TimePoint now;
};

InstantClock instantClock;

class UsbDevice : public quor::lcl::TpDevice<ScriptedTransport, ScriptedLock> {
public:
    using TpDevice::TpDevice;

protected:
    quor::lcl::ExchangeClock& Clock() override { return instantClock; }
};

class NetworkDevice : public quor::lcl::TpNetworkDevice<ScriptedTransport, ScriptedLock> {
public:
    using TpNetworkDevice::TpNetworkDevice;

protected:
    quor::lcl::ExchangeClock& Clock() override { return instantClock; }
};

const quor::lcl::DeviceInfo Printer(quor::lcl::QUOR_VID_QUOR, quor::lcl::QUOR_PID_TAGPRESS_720,
                                    L"/dev/usb/lp0", L"fuzz");

void RunUsbOperation(UsbDevice& device, int operation)
{
    switch (operation) {
    case 0:
        Require(device.GetStatus().size() == 32);
        break;
    case 1:
        device.GetFirmwareVersion();
        break;
    case 2:
        device.GetNfcTagData();
        break;
    case 3: {
        const auto record = device.GetNetworkConfiguration();
        Require(record.empty() || record.size() == 61);
        break;
    }
    case 4:
        device.SetNetworkConfiguration(
            script->ConsumeBytes<std::uint8_t>(script->ConsumeIntegralInRange<std::size_t>(0, 70)));
        break;
    case 5:
        device.GetPbbConfiguration();
        break;
    case 6:
        device.SetPrintDensity(script->ConsumeIntegral<std::uint16_t>());
        break;
    case 7:
        device.SendPrintData(Bytes(script->ConsumeIntegralInRange<std::size_t>(0, 200), 0x41));
        break;
    case 8:
        device.SendPbbFw(Bytes(script->ConsumeIntegralInRange<std::size_t>(0, 200), 0x42),
                         script->ConsumeIntegral<std::uint32_t>());
        break;
    default: {
        const auto record = script->ConsumeBytes<std::uint8_t>(61);
        const int result =
            quor::lcl::ApplyNetworkConfiguration(device, record, [](std::uint32_t) {});
        Require(result >= 0 && result <= 2);
        break;
    }
    }
}

void RunNetworkOperation(NetworkDevice& device, int operation)
{
    if (operation % 2 == 0) {
        Require(device.GetStatus().size() == 32);
    } else {
        device.SendPrintData(Bytes(script->ConsumeIntegralInRange<std::size_t>(0, 200), 0x43));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    script = &input;
    UsbDevice usb(Printer);
    NetworkDevice network(Printer, L"127.0.0.1");
    while (input.remaining_bytes() > 0) {
        const bool onUsb = input.ConsumeBool();
        const int operation = input.ConsumeIntegralInRange<int>(0, 9);
        try {
            onUsb ? RunUsbOperation(usb, operation) : RunNetworkOperation(network, operation);
        } catch (const quor::common::Exception& error) {
            // The library's own errors are what the host's call turns into its empty result.
            const quor::common::Fault fault = quor::native::FaultOf(error);
            const quor::native::Failure failure = quor::native::FailureOf(error);
            Require(failure.code != quor::native::ResultCode::Internal);
            if (fault.kind == quor::common::FaultKind::CutShort) {
                Require(fault.done > 0 && fault.done < fault.total);
                Require(failure.cause == quor::native::Cause::ShortReply);
            }
        }
        Require(openTransports == 0 && heldLocks == 0);
    }
    script = nullptr;
    return 0;
}
