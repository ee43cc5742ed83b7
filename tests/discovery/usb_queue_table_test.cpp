// Which CUPS queue serves a USB printer, from the queues' device URIs alone.
#include "lcl/discovery/printers_usb_queues.h"

#include "common/unicode.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quor::lcl {
namespace {

// No value in queue means that no queue may be reported for this serial number.
struct LookupCase {
    std::wstring serialNumber;
    std::optional<std::wstring> queue;
};

TEST(UsbQueueTableTest, TheFirstQueueCarryingTheSerialServesThePrinter)
{
    // Order matters: First and Second carry the same serial number in different case, and the
    // earlier one has to win.
    const UsbQueueTable table({
        {L"Network", L"Local Raw Printer", L"socket://127.0.0.5:9100"},
        {L"First", L"Local Raw Printer", L"usb://QUOR/TagPress%20720?serial=tp720a0001"},
        {L"Second", L"Local Raw Printer", L"usb://QUOR/TagPress%20720?serial=TP720A0001"},
        {L"Encoded", L"", L"usb://QUOR/TagPress%207W?serial=TP%207W&interface=0"},
        {L"Query", L"", L"usb://QUOR/TagPress%20720?interface=1&serial=TP720A0004"},
        {L"No serial", L"", L"usb://QUOR/TagPress%20720"},
        {L"Empty serial", L"", L"usb://QUOR/TagPress%20720?serial="},
        {L"Undecodable", L"", L"usb://QUOR/TagPress%20720?serial=TP%ZZ"},
        {L"Socket with serial", L"", L"socket://127.0.0.5?serial=TP720A0009"},
        {L"", L"", L"usb://QUOR/TagPress%20720?serial=NAMELESS"},
        {L"No URI", L"", L""},
    });
    // Case is ignored and the URI is percent-decoded, so "TP 7W" finds serial=TP%207W. The rest
    // must fail: a serial that cannot be decoded is not compared raw, a socket URI does not count
    // even with a serial, a queue needs a name, and "TP720A" is merely the beginning of a serial.
    const std::vector<LookupCase> cases = {
        {L"TP720A0001", L"First"},   {L"tp720A0001", L"First"}, {L"TP 7W", L"Encoded"},
        {L"TP720A0004", L"Query"},   {L"TP%ZZ", std::nullopt},  {L"TP720A0009", std::nullopt},
        {L"NAMELESS", std::nullopt}, {L"TP720A", std::nullopt}, {L"", std::nullopt},
    };
    for (const LookupCase& c : cases) {
        // The serial number is printed on failure, since all cases share this one line.
        EXPECT_EQ(c.queue, table.QueueOf(c.serialNumber)) << common::WideToUtf8(c.serialNumber);
    }
}

TEST(UsbQueueTableTest, WithoutQueuesNoPrinterHasOne)
{
    // An empty table is a valid one and answers with no queue.
    EXPECT_EQ(std::nullopt, UsbQueueTable({}).QueueOf(L"TP720A0001"));
}

} // namespace
} // namespace quor::lcl
