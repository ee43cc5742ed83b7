#include "lcl/device_exchange.h"

#include "common/exception.h"
#include "common/log_and_throw.h"
#include "lcl/device_exchange_timing.h"
#include "lcl/tp_exception.h"

#include <string>

namespace quor::lcl {
namespace {

// Between two reads that brought nothing.
constexpr std::uint32_t EmptyReadRetryMs = 10;

void Append(std::vector<std::uint8_t>& buffer, std::vector<std::uint8_t>&& piece)
{
    // Mostly the whole reply comes in one piece, which then becomes the buffer itself.
    if (buffer.empty()) {
        buffer = std::move(piece);
        return;
    }
    buffer.insert(buffer.end(), piece.begin(), piece.end());
}

[[noreturn]] void FailIncomplete(std::uint64_t arrived, std::uint64_t length, const wchar_t* source)
{
    common::LogAndThrow(common::PrintDeviceReadException(
        L"no complete reply within " + std::to_wstring(ReplyTimeoutMs) + L" ms; " +
            std::to_wstring(arrived) + L" of " + std::to_wstring(length) + L" bytes arrived",
        source,
        {common::FaultStep::Receive, common::FaultKind::TimedOut, 0, arrived, length,
         ReplyTimeoutMs}));
}

} // namespace

void CheckWritten(std::uint64_t written, std::uint64_t length, const wchar_t* source)
{
    if (written == length) {
        return;
    }
    common::LogAndThrow(TPException(
        L"could not write " + std::to_wstring(length) + L" bytes; only " +
            std::to_wstring(written) + L" bytes were written",
        source, {common::FaultStep::Send, common::FaultKind::PartialWrite, 0, written, length}));
}

void WriteFrame(common::ITpPrintDevice& printDevice, const std::vector<std::uint8_t>& frame,
                const wchar_t* source)
{
    CheckWritten(printDevice.Write(frame), frame.size(), source);
}

void WriteFrame(common::ITpPrintDevice& printDevice, common::ByteView frame, const wchar_t* source)
{
    CheckWritten(printDevice.WriteView(frame), frame.size(), source);
}

void ReadReply(common::ITpPrintDevice& printDevice, std::vector<std::uint8_t>& buffer,
               std::uint64_t length, const wchar_t* source, ExchangeClock& clock)
{
    buffer.clear();
    const ExchangeClock::TimePoint deadline =
        clock.Now() + std::chrono::milliseconds(ReplyTimeoutMs);
    while (buffer.size() < length) {
        std::vector<std::uint8_t> piece;
        try {
            piece = printDevice.Read(length - buffer.size());
        } catch (const common::PrintDeviceReadException& error) {
            // A transport that fails mid-reply knows only its own read; the reply that came in
            // part is told by its count, never as one that did not come.
            if (buffer.empty()) {
                throw;
            }
            const common::Fault& inner = error.GetFault();
            common::LogAndThrow(common::PrintDeviceReadException(
                L"reply cut short after " + std::to_wstring(buffer.size()) + L" of " +
                    std::to_wstring(length) + L" bytes: " + error.Message(),
                source,
                {common::FaultStep::Receive, common::FaultKind::CutShort, inner.systemError,
                 buffer.size(), length, inner.boundMs}));
        }
        const bool empty = piece.empty();
        Append(buffer, std::move(piece));
        if (buffer.size() >= length) {
            break;
        }
        if (clock.Now() >= deadline) {
            FailIncomplete(buffer.size(), length, source);
        }
        if (empty) {
            clock.Pause(EmptyReadRetryMs);
        }
    }
    // A transport may hand out more than it was asked for; the reply is the asked length only.
    buffer.resize(length);
}

} // namespace quor::lcl
