#pragma once
// Device classes over the fake transport and fake lock, with pauses journaled instead of slept,
// and a fixture that starts every test from a clean journal and a fresh wire.
#include "fakes/fake_journal.h"
#include "fakes/fake_lock.h"
#include "fakes/fake_print_device.h"
#include "fakes/recording_logger.h"

#include "lcl/tp_device.h"
#include "lcl/tp_network_device.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tp7xx::test {

inline quor::lcl::DeviceInfo UsbPrinter()
{
    return {quor::lcl::QUOR_VID_QUOR, quor::lcl::QUOR_PID_TAGPRESS_720, L"usb-path", L"Queue"};
}

inline quor::lcl::DeviceInfo NetworkPrinter()
{
    return {quor::lcl::QUOR_VID_QUOR, quor::lcl::QUOR_PID_TAGPRESS_720, L"", L"NetQueue"};
}

class TestDevice : public quor::lcl::TpDevice<FakePrintDevice, FakeLock> {
public:
    explicit TestDevice(FakeWire& wire) : TpDevice(UsbPrinter()), wire(wire) {}

    std::unique_ptr<quor::common::ITpPrintDevice> CreatePrintDevice() override
    {
        return std::make_unique<FakePrintDevice>(wire, L"usb-path");
    }

protected:
    void Pause(std::uint32_t milliseconds) override
    {
        FakeJournal::Record("pause " + std::to_string(milliseconds));
    }

private:
    FakeWire& wire;
};

class TestNetworkDevice : public quor::lcl::TpNetworkDevice<FakePrintDevice, FakeLock> {
public:
    explicit TestNetworkDevice(FakeWire& wire)
        : TpNetworkDevice(NetworkPrinter(), L"127.0.0.40"), wire(wire)
    {
    }

    std::unique_ptr<quor::common::ITpPrintDevice> CreatePrintDevice() override
    {
        return std::make_unique<FakePrintDevice>(wire, L"127.0.0.40");
    }

protected:
    void Pause(std::uint32_t milliseconds) override
    {
        FakeJournal::Record("pause " + std::to_string(milliseconds));
    }

private:
    FakeWire& wire;
};

// Print states as the record's byte 0 carries them.
enum : std::uint8_t { Idle = 0, Printing = 1, Error = 2, Cancel = 3, Busy = 4, Unknown = 5 };

inline Bytes StatusReply(std::uint8_t byte0)
{
    Bytes reply(32, 0);
    reply[0] = byte0;
    return reply;
}

inline Bytes Sequence(std::size_t length, std::uint8_t first = 0)
{
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<std::uint8_t>(first + i);
    }
    return bytes;
}

inline const std::vector<std::string>& Journal() { return FakeJournal::Events(); }

class ProtocolTest : public ::testing::Test {
protected:
    ProtocolTest()
    {
        FakeJournal::Clear();
        FakeLock::Busy() = false;
        FakePrintDevice::LastWire() = &wire;
    }
    ~ProtocolTest() override { FakePrintDevice::LastWire() = nullptr; }

    FakeWire wire;
    RecordingLogger log;
};

} // namespace tp7xx::test
