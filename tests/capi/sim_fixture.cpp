/*
 * Runs a simulated printer inside the test process and lets C code start it, set its state and
 * faults, and ask what it has received. capi_sim_start serves one engine over two channels, so
 * both lead to the same state, and the object it returns belongs to the caller until
 * capi_sim_stop. The checks on received data poll the engine, while the other queries read it at
 * once. Functions that build something catch exceptions and abort with a message on stderr, since
 * a C caller could not handle them.
 */
#include "tests/capi/sim_fixture.h"

#include "fakes/eventually.h"

#include "common/unicode.h"
#include "lcl/lock/printer_access_synchronizer.h"
#include "sim/engine.h"
#include "fakes/sim_channel.h"
#include "fakes/test_addresses.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

using tp7xx::sim::Bytes;

// engine comes first because both channels are served from it: members are destroyed in reverse,
// so the channels go before the engine does.
struct capi_sim {
    tp7xx::sim::Engine engine;
    std::unique_ptr<tp7xx::test::SimChannel> tcp;
    std::unique_ptr<tp7xx::test::SimChannel> usb;
    std::string devicePath;
};

struct capi_lock {
    explicit capi_lock(const quor::lcl::DeviceInfo& printer) : lock(printer, 0) {}
    quor::lcl::PrinterAccessSynchronizer lock;
};

namespace {

std::wstring Wide(const char* text) { return quor::common::Utf8ToWide(text, std::strlen(text)); }

[[noreturn]] void Abort(const char* what, const std::exception& error)
{
    std::fprintf(stderr, "%s: %s\n", what, error.what());
    std::abort();
}

// The simulator takes bytes in on threads of its own; the C API may return before they are in.
bool WaitFor(const std::function<bool()>& condition)
{
    return tp7xx::test::Eventually(condition, std::chrono::seconds(5));
}

bool Equals(const Bytes& received, const uint8_t* data, size_t length)
{
    // The lengths are compared first so that memcmp stays within both buffers, and length 0 skips
    // it because data may then be null.
    return received.size() == length &&
           (length == 0 || std::memcmp(received.data(), data, length) == 0);
}

} // namespace

extern "C" {

const char* capi_test_address(int host)
{
    // One text per host, made once and kept: the C programs hold on to the pointers.
    static std::mutex mutex;
    // Valid indexes are 0 to 254; at() throws for 255, and for -1 too, which the cast turns into a
    // huge number, and the catch below then aborts. The array never grows, so the strings behind
    // the pointers handed out stay put.
    static std::array<std::string, 255> texts;
    try {
        const std::lock_guard<std::mutex> hold(mutex);
        std::string& text = texts.at(static_cast<std::size_t>(host));
        if (text.empty()) {
            text = tp7xx::test::TestAddress(host);
        }
        return text.c_str();
    } catch (const std::exception& error) {
        Abort("capi_test_address", error);
    }
}

capi_sim* capi_sim_start(const char* tcpAddress, uint16_t tcpPort, const char* name)
{
    try {
        auto sim = std::make_unique<capi_sim>();
        sim->tcp = tp7xx::test::ServeOverTcp(sim->engine, tcpAddress, tcpPort);
        sim->usb = tp7xx::test::ServeOverUsbStandIn(sim->engine, Wide(name));
        sim->devicePath = quor::common::WideToUtf8(sim->usb->Target());
        return sim.release();
    } catch (const std::exception& error) {
        Abort("capi_sim_start", error);
    }
}

void capi_sim_stop(capi_sim* sim) { delete sim; }

const char* capi_sim_device_path(const capi_sim* sim) { return sim->devicePath.c_str(); }

void capi_sim_set_print_state(capi_sim* sim, int state)
{
    sim->engine.SetPrintState(static_cast<tp7xx::sim::PrintState>(state));
}

void capi_sim_set_faults(capi_sim* sim, int neverAnswer, long closeAfterReplyBytes)
{
    tp7xx::sim::Faults faults;
    faults.neverAnswer = neverAnswer != 0;
    // A negative number leaves the default in place, while 0 is a real limit. faults starts afresh
    // on each call, so nothing is carried over from an earlier one.
    if (closeAfterReplyBytes >= 0) {
        faults.closeAfterReplyBytes = static_cast<std::size_t>(closeAfterReplyBytes);
    }
    sim->engine.SetFaults(faults);
}

void capi_sim_status_record(const capi_sim* sim, uint8_t record[32])
{
    const auto status = sim->engine.State().status;
    std::memcpy(record, status.data(), status.size());
}

void capi_sim_network_configuration(const capi_sim* sim, uint8_t record[61])
{
    const auto configuration = sim->engine.CurrentNetworkConfiguration();
    std::memcpy(record, configuration.data(), configuration.size());
}

size_t capi_sim_wire_size(const capi_sim* sim) { return sim->engine.WireLog().size(); }

int capi_sim_received_print_data(capi_sim* sim, const uint8_t* data, size_t length)
{
    return WaitFor([&] {
        const auto blocks = sim->engine.PrintData();
        return !blocks.empty() && Equals(blocks.back(), data, length);
    });
}

int capi_sim_received_firmware_block(capi_sim* sim, uint32_t value, const uint8_t* data,
                                     size_t length)
{
    return WaitFor([&] {
        const auto blocks = sim->engine.FirmwareBlocks();
        // The declared length is compared apart from the bytes, so a wrong length in the command
        // fails even when the data itself is right.
        return !blocks.empty() && blocks.back().value == value &&
               blocks.back().declaredLength == length && Equals(blocks.back().data, data, length);
    });
}

int capi_sim_received_density(capi_sim* sim, int density)
{
    return WaitFor([&] {
        const auto commands = sim->engine.DensityCommands();
        return !commands.empty() && commands.back() == density;
    });
}

capi_lock* capi_lock_hold(const char* name)
{
    try {
        return new capi_lock(quor::lcl::DeviceInfo(
            quor::lcl::QUOR_VID_QUOR, quor::lcl::QUOR_PID_TAGPRESS_720, L"", Wide(name)));
    } catch (const std::exception& error) {
        Abort("capi_lock_hold", error);
    } catch (...) {
        // Anything thrown that is not a std::exception is reported as the lock being taken.
        std::fprintf(stderr, "capi_lock_hold: the lock '%s' is taken\n", name);
        std::abort();
    }
}

void capi_lock_release(capi_lock* lock) { delete lock; }

} // extern "C"
