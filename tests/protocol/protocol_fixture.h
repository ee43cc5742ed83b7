#pragma once
// Device classes over the fake transport and fake lock, on a clock that journals its pauses and
// moves on without waiting, and a fixture that starts every test from a clean journal, a fresh
// wire and that clock at its start, and fails a test whose log holds lines it did not take.
#include "fakes/fake_journal.h"
#include "fakes/fake_lock.h"
#include "fakes/fake_print_device.h"
#include "fakes/recording_logger.h"

#include "common/unicode.h"
#include "lcl/device_exchange_clock.h"
#include "lcl/tp_device.h"
#include "lcl/tp_network_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace tp7xx::test {

// Time for the test devices: a pause is journaled as "pause <ms>" and moves the clock on by
// that much; a test moves it on for time that passes elsewhere (a slow transport).
class FakeClock : public quor::lcl::ExchangeClock {
public:
    TimePoint Now() override { return now; }
    void Pause(std::uint32_t milliseconds) override
    {
        FakeJournal::Record("pause " + std::to_string(milliseconds));
        Advance(milliseconds);
    }
    void Advance(std::uint32_t milliseconds) { now += std::chrono::milliseconds(milliseconds); }
    // Milliseconds since the clock was reset.
    long long Elapsed() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(now - TimePoint()).count();
    }
    void Reset() { now = TimePoint(); }

    // The one clock of the test devices; the fixture resets it for every test.
    static FakeClock& Instance()
    {
        static FakeClock clock;
        return clock;
    }

private:
    TimePoint now;
};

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
    quor::lcl::ExchangeClock& Clock() override { return FakeClock::Instance(); }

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
    quor::lcl::ExchangeClock& Clock() override { return FakeClock::Instance(); }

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
        FakeClock::Instance().Reset();
        FakeLock::Busy() = false;
        FakePrintDevice::LastWire() = &wire;
    }
    ~ProtocolTest() override { FakePrintDevice::LastWire() = nullptr; }

    // A test takes the error lines it expects; anything left in the log is a finding.
    void TearDown() override
    {
        for (const auto& line : log.lines) {
            ADD_FAILURE() << "unexpected log line: " << quor::common::WideToUtf8(line.text);
        }
    }

    // The error lines logged so far, taken out of the log.
    std::vector<std::wstring> TakeErrors()
    {
        const auto errors = log.Errors();
        log.lines.erase(
            std::remove_if(log.lines.begin(), log.lines.end(),
                           [](const LogLine& line) { return line.level == Level::Error; }),
            log.lines.end());
        return errors;
    }

    FakeWire wire;
    RecordingLogger log;
};

} // namespace tp7xx::test
