// The native module as a host loads it: LoadLibraryW and GetProcAddress, a real print queue on a
// Standard TCP/IP port with its registry key, and the simulator answering on the port's address.
#include "native/export/tp7xx_native.h"

#include "common/unicode.h"
#include "fakes/print_queue_win32.h"
#include "net/port_key_win32.h"
#include "sim/engine.h"
#include "sim/tcp_server.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

using tp7xx::test::PortKey;
using tp7xx::test::ScopedPrintQueue;
using tp7xx::test::UniqueQueueName;

using GetStatusFunction = int32_t (*)(const char16_t*, int32_t, int32_t, uint8_t*, int32_t*);
using GetConfigurationFunction = int32_t (*)(const char16_t*, uint8_t*, int32_t*);
using SetConfigurationFunction = int32_t (*)(const char16_t*, const uint8_t*, int32_t, int32_t*);
using ErrorMessageFunction = const char16_t* (*)();

// The build's path of the module, as Wine sees the Linux file system.
std::wstring ModulePath()
{
    // Wine maps drive Z: to the root of the Linux file system. The literal's size counts its
    // terminating zero, so 1 is taken off; otherwise the zero would become part of the wide
    // string.
    std::wstring path = L"Z:" + quor::common::Utf8ToWide(TP7XX_NATIVE_MODULE_PATH,
                                                         sizeof(TP7XX_NATIVE_MODULE_PATH) - 1);
    // LoadLibraryW wants backslashes in a path: /build/x.dll becomes Z:\build\x.dll.
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return path;
}

// Owns one reference to the loaded module and gives it back in the destructor. Copying is deleted
// because two owners of the same handle would free it twice. A failed load leaves the handle null,
// which Loaded() reports and the destructor passes over.
class NativeModule {
public:
    NativeModule() : module(LoadLibraryW(ModulePath().c_str())) {}
    ~NativeModule()
    {
        if (module != nullptr) {
            FreeLibrary(module);
        }
    }
    NativeModule(const NativeModule&) = delete;
    NativeModule& operator=(const NativeModule&) = delete;

    bool Loaded() const { return module != nullptr; }

    // The caller names the function type, and nothing checks it against the export: a wrong
    // signature compiles and fails only when called. A name the module does not export gives a
    // null pointer, which SetUp looks for.
    template <class Function>
    Function Find(const char* name) const
    {
        // The step through void* turns the generic FARPROC into the wanted type without a direct
        // cast between unrelated function types.
        return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    }

private:
    HMODULE module;
};

std::u16string Utf16(const std::wstring& text) { return quor::common::WideToUtf16(text); }

// googletest makes a new fixture object for each test, so each test loads the module, looks up its
// four functions and releases the module again.
class NativeModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps googletest from running the test body, so no test calls
        // through a pointer that is still null.
        ASSERT_TRUE(module.Loaded()) << "cannot load the module, error " << GetLastError();
        getStatus = module.Find<GetStatusFunction>("tp7xx_get_status");
        getConfiguration =
            module.Find<GetConfigurationFunction>("tp7xx_get_ethernet_configuration");
        setConfiguration =
            module.Find<SetConfigurationFunction>("tp7xx_set_ethernet_configuration");
        errorMessage = module.Find<ErrorMessageFunction>("tp7xx_native_error_message");
        ASSERT_TRUE(getStatus && getConfiguration && setConfiguration && errorMessage);
    }

    // Calls the module as a host would and cuts the buffer to the length reported. The checks are
    // EXPECT, not ASSERT, since a function that returns a value cannot use ASSERT; a failed call
    // is recorded and the test goes on with whatever came back.
    std::vector<std::uint8_t> Status(const std::wstring& queue, bool isNetworked,
                                     bool hasRollSwitching = false)
    {
        std::uint8_t record[TP7XX_STATUS_RECORD_LENGTH] = {};
        // A length the module leaves at -1 becomes 0 in the std::max below, so the range never
        // ends before it begins.
        std::int32_t length = -1;
        const std::u16string name = Utf16(queue);
        EXPECT_EQ(TP7XX_NATIVE_OK,
                  getStatus(name.c_str(), isNetworked, hasRollSwitching, record, &length));
        EXPECT_EQ(u"", std::u16string(errorMessage()));
        return std::vector<std::uint8_t>(record, record + std::max(length, 0));
    }

    // The function pointers below lead into this module and are valid only while it stays loaded.
    NativeModule module;
    GetStatusFunction getStatus = nullptr;
    GetConfigurationFunction getConfiguration = nullptr;
    SetConfigurationFunction setConfiguration = nullptr;
    ErrorMessageFunction errorMessage = nullptr;
};

// Neighbouring bytes differ (byte 1 is 0xA1, byte 2 is 0xA2), so a record that arrives shifted or
// with bytes swapped does not compare equal.
tp7xx::sim::StatusRecord DistinctStatus()
{
    tp7xx::sim::StatusRecord record{};
    for (std::size_t i = 0; i < record.size(); ++i) {
        record[i] = static_cast<std::uint8_t>(0xA0 + i);
    }
    record[0] = 0; // idle
    return record;
}

std::vector<std::uint8_t> AsVector(const tp7xx::sim::StatusRecord& record)
{
    return std::vector<std::uint8_t>(record.begin(), record.end());
}

TEST_F(NativeModuleTest, NetworkQueueAnswersWithTheSimulatorsStatusRecord)
{
    tp7xx::sim::Engine engine;
    engine.SetStatus(DistinctStatus());
    tp7xx::sim::TcpServer server(engine, "127.0.0.80");
    // The key bears the same name as the port the queue is put on; that shared name is what leads
    // from the queue to the address.
    PortKey port(L"tp7xx_native_80");
    ASSERT_TRUE(port.Set(L"IPAddress", L"127.0.0.80"));
    ScopedPrintQueue queue(UniqueQueueName(L"tp7xx network "), L"tp7xx_native_80");

    EXPECT_EQ(AsVector(DistinctStatus()), Status(queue.Name(), true, false));
    EXPECT_EQ(AsVector(DistinctStatus()), Status(queue.Name(), true, true));
    // The request the printer saw: status request with the host's argument, nothing else.
    ASSERT_TRUE(engine.WaitForCompletedExchanges(2, std::chrono::seconds(5)));
    // One exchange for each of the two Status calls. The wait comes first because the simulator
    // may finish its bookkeeping a little after the client has its reply.
    EXPECT_EQ(2u, engine.ExchangeCount());

    // The USB route does not know the queue, and the configuration calls are USB only.
    EXPECT_TRUE(Status(queue.Name(), false).empty());
    std::uint8_t record[TP7XX_ETHERNET_CONFIGURATION_LENGTH] = {};
    // Starts at -1 so that the 0 expected below must have been written by the module. The result
    // further down starts at 0 for the same reason, where -1 is expected.
    std::int32_t length = -1;
    const std::u16string name = Utf16(queue.Name());
    EXPECT_EQ(TP7XX_NATIVE_OK, getConfiguration(name.c_str(), record, &length));
    EXPECT_EQ(0, length);
    std::int32_t result = 0;
    EXPECT_EQ(TP7XX_NATIVE_OK, setConfiguration(name.c_str(), record, 61, &result));
    // The return code and the result are separate: the call itself succeeds, while -1 in the
    // result says that no USB printer was found for the queue.
    EXPECT_EQ(-1, result);
    // Still 2, so neither the USB status call nor the configuration calls reached the simulator.
    EXPECT_EQ(2u, engine.ExchangeCount());
}

// "localhost" resolves to loopback addresses only (127.0.0.1, and ::1 where the hosts file lists
// it); with them passed over, the pair of loopback addresses is left, of which "::1" is chosen.
// The simulator therefore listens on ::1 only: a record proves the choice.
TEST_F(NativeModuleTest, HostNameOfTheLocalMachineIsReachedOnTheIPv6Loopback)
{
    tp7xx::sim::Engine engine;
    engine.SetStatus(DistinctStatus());
    tp7xx::sim::TcpServer server(engine, "::1");
    PortKey port(L"tp7xx_native_localhost");
    // The address value exists but is empty, so the host name has to supply the address.
    ASSERT_TRUE(port.Set(L"IPAddress", L""));
    ASSERT_TRUE(port.Set(L"HostName", L"localhost"));
    ScopedPrintQueue queue(UniqueQueueName(L"tp7xx localhost "), L"tp7xx_native_localhost");

    EXPECT_EQ(AsVector(DistinctStatus()), Status(queue.Name(), true));
}

TEST_F(NativeModuleTest, NetworkQueueWithoutAPortKeyGivesTheEmptyRecordWithoutContact)
{
    tp7xx::sim::Engine engine;
    // The simulator listens although no key names its address, so that a count of 0 exchanges
    // means no contact was made.
    tp7xx::sim::TcpServer server(engine, "127.0.0.81");
    ScopedPrintQueue queue(UniqueQueueName(L"tp7xx no key "), L"tp7xx_native_81_nokey");

    EXPECT_TRUE(Status(queue.Name(), true).empty());
    EXPECT_EQ(0u, engine.ExchangeCount());
}

TEST_F(NativeModuleTest, StoppedPrinterGivesTheEmptyRecordInBoundedTime)
{
    PortKey port(L"tp7xx_native_82");
    ASSERT_TRUE(port.Set(L"IPAddress", L"127.0.0.82"));
    ScopedPrintQueue queue(UniqueQueueName(L"tp7xx stopped "), L"tp7xx_native_82");
    {
        // The server is started and stopped again before the clock starts, so the address in the
        // port's key has no listener when the status is asked for.
        tp7xx::sim::Engine engine;
        tp7xx::sim::TcpServer server(engine, "127.0.0.82");
        server.Stop();
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(Status(queue.Name(), true).empty());
    // A refused connection is reported at once; the transport's bound is 10 s.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(11));
}

TEST_F(NativeModuleTest, BrokenPointersGiveANegativeCodeWithItsMessage)
{
    std::int32_t length = 0;
    // The record pointer is checked even though the queue name is unknown, and the message names
    // the export and the argument at fault.
    EXPECT_EQ(TP7XX_NATIVE_INVALID_ARGUMENT, getStatus(u"q", 0, 0, nullptr, &length));
    EXPECT_EQ(u"tp7xx_get_status: record is null", std::u16string(errorMessage()));
    std::uint8_t record[TP7XX_STATUS_RECORD_LENGTH] = {};
    // A null queue name is not a broken pointer: it counts as an unknown queue, giving success
    // with length 0. This success also clears the message left by the failed call above.
    EXPECT_EQ(TP7XX_NATIVE_OK, getStatus(nullptr, 0, 0, record, &length));
    EXPECT_EQ(0, length);
    EXPECT_EQ(u"", std::u16string(errorMessage()));
}

} // namespace
