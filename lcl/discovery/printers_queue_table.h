#pragma once
// Which local print queue serves a printer device: the queue whose printer data ("PnPData",
// "DeviceInstanceId") names the device's instance ID. One table serves one enumeration: the
// queues are listed on the first lookup and each local queue is opened at most once however many
// printers look it up, read only as far as a lookup needs. A lookup answers what a search of its
// own through all queues would answer, and looking up costs the same however many queues were
// read; the information line for a queue without printer data is
// written when the queue is first read, and an error that ends the search (listing the queues,
// opening one) is logged once, then reported as a warning to every lookup it stops.
#include "common/option.h"

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace quor::lcl {

class PrintQueueTable {
public:
    PrintQueueTable() = default;
    PrintQueueTable(const PrintQueueTable&) = delete;
    PrintQueueTable& operator=(const PrintQueueTable&) = delete;

    // The name of the queue, as the spooler reports it, whose stored instance ID equals
    // deviceInstanceId ignoring case; None when no queue does or the search failed.
    common::Option<std::wstring> GetPrinterNameByDeviceInstanceId(
        const std::wstring& deviceInstanceId);

private:
    std::optional<std::wstring> FindRead(const std::wstring& deviceInstanceId) const;
    std::optional<std::wstring> ReadOnUntilFound(const std::wstring& deviceInstanceId);
    void ListLocalQueues();
    // The queue's stored instance ID; none when its printer data is unreadable.
    std::optional<std::wstring> ReadQueue(const std::wstring& name) const;

    bool listed = false;
    std::vector<std::wstring> localQueues; // in the spooler's order
    std::size_t nextToRead = 0;
    // The queues read so far, by stored instance ID in the form IDs are compared in; the first
    // queue read under an ID keeps it, as a search in the spooler's order finds it first.
    std::unordered_map<std::wstring, std::wstring> readById;
    std::optional<std::wstring> failure; // message of the error that ended the search
};

} // namespace quor::lcl
