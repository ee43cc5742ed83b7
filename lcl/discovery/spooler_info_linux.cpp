/*
 * Answers the queue questions from CUPS, with a fresh scheduler object for each question. When a
 * call brings no result, Failure() is asked for the reason and translated into the
 * platform-neutral SpoolerFailure.
 */
#include "lcl/discovery/spooler_info.h"

#include "common/log.h"
#include "lcl/discovery/printers_cups.h"
#include "net/printer_port_uri.h"

namespace quor::native {
namespace {

SpoolerFailure FailureOf(lcl::CupsFailure failure)
{
    switch (failure) {
    case lcl::CupsFailure::None:
        return SpoolerFailure::None;
    case lcl::CupsFailure::Unreachable:
        return SpoolerFailure::Unreachable;
    case lcl::CupsFailure::NoAnswer:
        return SpoolerFailure::NoAnswer;
    case lcl::CupsFailure::Garbled:
        return SpoolerFailure::Garbled;
    case lcl::CupsFailure::Refused:
        // Refused shares the final return, which also gives a value outside the enumeration a
        // defined result.
        break;
    }
    return SpoolerFailure::Refused;
}

} // namespace

void SpoolerInfo::QuerySpooler(const wchar_t* printerName)
{
    lcl::CupsScheduler scheduler;
    const auto queue = scheduler.FindQueue(printerName);
    if (!queue) {
        failure = FailureOf(scheduler.Failure());
        // None here means that CUPS answered but has no such queue, so both names stay empty and
        // nothing is logged.
        if (failure != SpoolerFailure::None) {
            failureText = scheduler.ErrorText();
            common::Log::LogError(L"SpoolerInfo(%s): %s", printerName, failureText.c_str());
        }
        return;
    }
    driverName = queue->makeAndModel;
    portName = queue->deviceUri;
}

bool SpoolerInfo::IsUsbPort() const { return DeviceUriScheme(portName) == L"usb"; }

PrintQueueList ListSpoolerQueues()
{
    lcl::CupsScheduler scheduler;
    PrintQueueList list;
    const auto queues = scheduler.ListQueues();
    // Tests for a missing list, not an empty one: with no queues the loop below simply adds
    // nothing.
    if (!queues) {
        list.failure = FailureOf(scheduler.Failure());
        list.failureText = scheduler.ErrorText();
        common::Log::LogError(L"ListPrintQueues(): %s", list.failureText.c_str());
        return list;
    }
    for (const lcl::CupsQueue& queue : *queues) {
        list.names.push_back(queue.name);
    }
    return list;
}

} // namespace quor::native
