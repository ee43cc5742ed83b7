/*
 * Checks the layer between the C entry points and the library: how exceptions become return codes,
 * and how arguments and records are checked on their way in and out. Work run through
 * RunEntryPoint leaves a code for the caller and a message for the calling thread, which the tests
 * read back through LastMessage. The entry functions are called directly, with null as their last
 * argument, and no printer is needed because the queue names do not exist. Since each guarded call
 * replaces the thread's message, it must be read before the next call.
 */
#include "native/entry_points.h"

#include "common/exception.h"
#include "common/unicode.h"
#include "fakes/recording_logger.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace quor::native;

std::wstring LastMessage() { return quor::common::Utf16ToWide(LastEntryErrorMessage()); }

// One thing the work may do and what the caller must see. raise is a plain function pointer, so
// only lambdas without captures fit.
struct EscapeCase {
    const char* name;
    void (*raise)();
    std::int32_t code;
    std::wstring message;
};

TEST(EntryPointTest, WhatEscapesTheWorkBecomesACodeWithAThreadLocalMessage)
{
    // The expected texts join the name given to RunEntryPoint, a colon and the exception's own
    // text. Of the library exception only the first argument appears, not L"Somewhere()". The
    // thrown 42 is no std::exception and has no text, hence "unknown error".
    const std::vector<EscapeCase> cases = {
        {"completed", [] {}, TP7XX_NATIVE_OK, L""},
        {"memory", [] { throw std::bad_alloc(); }, TP7XX_NATIVE_OUT_OF_MEMORY,
         L"entry: std::bad_alloc"},
        {"range", [] { throw std::out_of_range("index 3 of 0"); }, TP7XX_NATIVE_ERROR,
         L"entry: index 3 of 0"},
        {"length", [] { throw std::length_error("too long"); }, TP7XX_NATIVE_ERROR,
         L"entry: too long"},
        {"library error that got through",
         [] { throw quor::common::PrintDeviceReadException(L"cut short", L"Somewhere()"); },
         TP7XX_NATIVE_ERROR, L"entry: cut short"},
        {"argument", [] { throw EntryArgumentError("record is null"); },
         TP7XX_NATIVE_INVALID_ARGUMENT, L"entry: record is null"},
        {"anything else", [] { throw 42; }, TP7XX_NATIVE_ERROR, L"entry: unknown error"},
    };
    for (const EscapeCase& c : cases) {
        EXPECT_EQ(c.code, RunEntryPoint("entry", c.raise)) << c.name;
        EXPECT_EQ(c.message, LastMessage()) << c.name;
    }
}

TEST(EntryPointTest, MessageBelongsToTheThreadThatFailed)
{
    RunEntryPoint("entry", [] { throw std::runtime_error("here"); });
    // The starting value tells a thread that never stored its answer from one that found an empty
    // message.
    std::wstring seenElsewhere = L"not run";
    std::thread([&] { seenElsewhere = LastMessage(); }).join();
    EXPECT_EQ(L"", seenElsewhere);
    EXPECT_EQ(L"entry: here", LastMessage());
}

// No queue of these names exists, on any platform: every call completes with the empty result.
TEST(EntryPointTest, UnknownNullAndEmptyNamesCompleteWithTheEmptyResult)
{
    const char16_t* const names[] = {nullptr, u"", u"tp7xx no such queue",
                                     u"tp7xx Drucker \u00fc\u2713"};
    for (const char16_t* name : names) {
        std::uint8_t record[TP7XX_ETHERNET_CONFIGURATION_LENGTH] = {};
        // 99 is reset before each call, so a 0 afterwards proves that the call itself wrote the
        // length.
        std::int32_t length = 99;
        EXPECT_EQ(TP7XX_NATIVE_OK, GetStatusEntry(name, 0, 0, record, &length, nullptr));
        EXPECT_EQ(0, length);
        length = 99;
        EXPECT_EQ(TP7XX_NATIVE_OK, GetStatusEntry(name, 1, 1, record, &length, nullptr));
        EXPECT_EQ(0, length);
        length = 99;
        EXPECT_EQ(TP7XX_NATIVE_OK, GetEthernetConfigurationEntry(name, record, &length, nullptr));
        EXPECT_EQ(0, length);
        std::int32_t result = 99;
        const std::uint8_t configuration[TP7XX_ETHERNET_CONFIGURATION_LENGTH] = {};
        EXPECT_EQ(TP7XX_NATIVE_OK,
                  SetEthernetConfigurationEntry(name, configuration, 61, &result, nullptr));
        EXPECT_EQ(-1, result);
        result = 99;
        // A null configuration is accepted when its length is 0; with length 61 it is refused as
        // an invalid argument.
        EXPECT_EQ(TP7XX_NATIVE_OK,
                  SetEthernetConfigurationEntry(name, nullptr, 0, &result, nullptr));
        EXPECT_EQ(-1, result);
        EXPECT_EQ(L"", LastMessage());
    }
}

// A host gets the whole record or none: a short one would be read as a record, a long one would
// overrun its buffer.
TEST(EntryPointTest, OnlyAWholeRecordIsHandedOver)
{
    struct Case {
        std::size_t size;
        std::int32_t handedOver;
        bool warned;
    };
    // An empty source is a normal answer and passes without a warning. 32 bytes is the whole
    // record; 20 and 33 hand over nothing and warn.
    const Case cases[] = {{0, 0, false}, {32, 32, false}, {20, 0, true}, {33, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // A new logger for each case, so the count of warnings starts from zero.
        tp7xx::test::RecordingLogger log;
        std::vector<std::uint8_t> source(c.size, 0xA5);
        // The 8 extra bytes stay zero unless the copy runs past the record: 33 copied bytes would
        // put 0xA5 at index 32, which is checked below.
        std::uint8_t record[TP7XX_STATUS_RECORD_LENGTH + 8] = {};
        std::int32_t length = 99;
        CopyFullRecord("tp7xx_get_status", source, TP7XX_STATUS_RECORD_LENGTH, record, &length);
        EXPECT_EQ(length, c.handedOver);
        EXPECT_EQ(record[0], c.handedOver != 0 ? 0xA5 : 0x00);
        EXPECT_EQ(record[TP7XX_STATUS_RECORD_LENGTH], 0x00);
        EXPECT_EQ(log.Texts(tp7xx::test::Level::Warning).size(), c.warned ? 1u : 0u);
    }
}

// Each call breaks one argument and keeps the others usable, so the code returned can only come
// from that argument. The message begins with the exported function's name, not with that of the
// C++ entry function called here.
TEST(EntryPointTest, BrokenPointersAreRefusedBeforeAnyWork)
{
    std::uint8_t record[TP7XX_ETHERNET_CONFIGURATION_LENGTH] = {};
    std::int32_t length = 0;
    std::int32_t result = 0;
    EXPECT_EQ(TP7XX_NATIVE_INVALID_ARGUMENT, GetStatusEntry(u"q", 0, 0, nullptr, &length, nullptr));
    EXPECT_EQ(L"tp7xx_get_status: record is null", LastMessage());
    EXPECT_EQ(TP7XX_NATIVE_INVALID_ARGUMENT, GetStatusEntry(u"q", 0, 0, record, nullptr, nullptr));
    EXPECT_EQ(TP7XX_NATIVE_INVALID_ARGUMENT,
              GetEthernetConfigurationEntry(u"q", nullptr, &length, nullptr));
    EXPECT_EQ(TP7XX_NATIVE_INVALID_ARGUMENT,
              GetEthernetConfigurationEntry(u"q", record, nullptr, nullptr));
    EXPECT_EQ(TP7XX_NATIVE_INVALID_ARGUMENT,
              SetEthernetConfigurationEntry(u"q", record, 61, nullptr, nullptr));
    EXPECT_EQ(TP7XX_NATIVE_INVALID_ARGUMENT,
              SetEthernetConfigurationEntry(u"q", nullptr, 61, &result, nullptr));
    EXPECT_EQ(L"tp7xx_set_ethernet_configuration: configuration is null", LastMessage());
    // The pointer is valid here; the negative length alone is refused.
    EXPECT_EQ(TP7XX_NATIVE_INVALID_ARGUMENT,
              SetEthernetConfigurationEntry(u"q", record, -1, &result, nullptr));
}

} // namespace
