/*
 * Turns transport errors into a result code, a cause and a one-line UTF-8 text. FailureOf picks
 * the kind of failure from the exception's type, and the connection, read and send functions then
 * refine it from the wording of the message, as the type alone does not tell a timeout from a
 * refusal. That ties this code to the texts of the transports: a changed wording there changes the
 * cause given here. FailureError carries a finished Failure as an exception.
 */
#include "route/failure.h"

#include "common/descriptor_limit.h"
#include "common/exception.h"
#include "common/socket_layer.h"
#include "common/unicode.h"
#include "common/win32_error.h"
#include "lcl/status_info.h"
#include "lcl/tp_exception.h"
#include "route/device_access.h"

#include <cwchar>
#include <cwctype>
#include <utility>

namespace quor::native {
namespace {

template <class Error>
bool Is(const common::Exception& error)
{
    // Matches derived types too, so the order of the tests in FailureOf matters.
    return dynamic_cast<const Error*>(&error) != nullptr;
}

std::wstring Trimmed(const std::wstring& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::iswspace(static_cast<wint_t>(text[begin]))) {
        ++begin;
    }
    // Full stops go along with the white space, in whatever order they come, so "Timed out. " and
    // "Timed out" compare equal.
    while (end > begin &&
           (std::iswspace(static_cast<wint_t>(text[end - 1])) || text[end - 1] == L'.')) {
        --end;
    }
    return text.substr(begin, end - begin);
}

bool EndsWith(const std::wstring& text, const std::wstring& tail)
{
    // The length test keeps the subtraction from wrapping around when the text is shorter than the
    // tail.
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// What the TCP transport says for a socket call that ran out of time: the system's text, or its
// number where the system has none. The USB transport says ", timeout".
bool IsTimeOut(const std::wstring& message)
{
    const int timedOut = common::sockets::TimedOutError();
    // The system's text must match as a whole, not as a part. When it is empty it is left out of
    // the comparison, or an empty message would pass for a timeout.
    const std::wstring systemText = Trimmed(common::ErrorAsString(timedOut));
    const std::wstring text = Trimmed(message);
    return EndsWith(message, L", timeout") || (!systemText.empty() && text == systemText) ||
           text == L"socket error " + std::to_wstring(timedOut);
}

// The count of reply bytes that came, where the transports and the exchange say it: "connection
// closed by the printer after N of M bytes", "reply cut short after N of M bytes: ...", "no
// complete reply within T ms; N of M bytes arrived". -1 when the message says none.
long long BytesThatCame(const std::wstring& message)
{
    // "closed by the printer after 12 of 32 bytes" gives 12 by the first marker; "no complete
    // reply within 500 ms; 0 of 32 bytes arrived" has no "after " and gives 0 by the second. Only
    // the first place of a marker is looked at.
    for (const wchar_t* marker : {L"after ", L"; "}) {
        const std::size_t at = message.find(marker);
        if (at == std::wstring::npos) {
            continue;
        }
        std::size_t i = at + std::wcslen(marker);
        long long count = 0;
        const std::size_t first = i;
        // The bound keeps count from overflowing. It stops a number at seven digits, so a longer
        // one is not followed by " of " and counts as no answer.
        while (i < message.size() && message[i] >= L'0' && message[i] <= L'9' && count < 1000000) {
            count = count * 10 + (message[i] - L'0');
            ++i;
        }
        // At least one digit and " of " are required, so the number in "after 500 ms" is not taken
        // for a byte count.
        if (i > first && message.compare(i, 4, L" of ") == 0) {
            return count;
        }
    }
    return -1;
}

std::wstring OneLine(std::wstring text)
{
    // Line breaks inside become spaces; those at the end then fall to Trimmed.
    for (wchar_t& c : text) {
        if (c == L'\r' || c == L'\n') {
            c = L' ';
        }
    }
    return Trimmed(text);
}

} // namespace

Failure MakeFailure(ResultCode code, Cause cause, const std::wstring& message)
{
    return {code, cause, common::WideToUtf8(message)};
}

// The base is built before the member, so it copies the message before the parameter is moved
// from. Inside the parentheses failure means the parameter.
FailureError::FailureError(Failure failure)
    : std::runtime_error(failure.message), failure(std::move(failure))
{
}

FailureError::FailureError(ResultCode code, Cause cause, const std::wstring& message)
    : FailureError(MakeFailure(code, cause, message))
{
}

Failure ConnectionFailure(const std::wstring& text, const std::wstring& usbDevicePath)
{
    const std::wstring message = OneLine(text);
    // The process's descriptors ran out, not the printer's connection.
    if (common::MentionsDescriptorLimit(message)) {
        return MakeFailure(ResultCode::System, Cause::DescriptorLimit,
                           L"cannot open a connection: " + message);
    }
    // Tested before the device is looked at: a timeout already has its cause, and the second look
    // explains refused opens.
    if (IsTimeOut(message)) {
        return MakeFailure(ResultCode::Timeout, Cause::TimedOut, L"cannot connect: " + message);
    }
    // An empty path means there is no USB device to look at, and the message stands as it came.
    if (!usbDevicePath.empty()) {
        if (const auto why = ExplainUnopenedDevice(usbDevicePath)) {
            // A missing device keeps the Connection code; its cause alone sets it apart from a
            // refusal.
            const ResultCode code = why->cause == Cause::AccessDenied ? ResultCode::AccessDenied
                                                                      : ResultCode::Connection;
            return MakeFailure(code, why->cause, why->text);
        }
    }
    return MakeFailure(ResultCode::Connection, Cause::Refused, L"cannot connect: " + message);
}

Failure ReadFailure(const std::wstring& text)
{
    const std::wstring message = OneLine(text);
    const long long came = BytesThatCame(message);
    // Comes before the timeout test on purpose: with 5 of 32 bytes received, the reply is short
    // even if the wait ran out.
    if (came > 0) {
        return MakeFailure(ResultCode::Io, Cause::ShortReply, L"the reply came short: " + message);
    }
    if (came == 0 && message.find(L"closed") != std::wstring::npos) {
        return MakeFailure(ResultCode::Io, Cause::ConnectionClosed,
                           L"the printer closed the connection without answering: " + message);
    }
    // A count of 0 without "closed" means the wait ended with nothing received, so it is a timeout
    // even when IsTimeOut does not know the wording.
    if (IsTimeOut(message) || came == 0) {
        return MakeFailure(ResultCode::Timeout, Cause::TimedOut,
                           L"the printer did not answer: " + message);
    }
    return MakeFailure(ResultCode::Io, Cause::InputOutput, L"reading the reply failed: " + message);
}

Failure BusyFailure()
{
    return MakeFailure(ResultCode::Busy, Cause::Busy,
                       L"the printer is busy: another program is talking to it (its access lock "
                       L"stayed taken for 5 s)");
}

Failure SendFailure(const std::wstring& text)
{
    const std::wstring message = OneLine(text);
    return IsTimeOut(message) ? MakeFailure(ResultCode::Timeout, Cause::TimedOut,
                                            L"the printer took no more bytes in time: " + message)
                              : MakeFailure(ResultCode::Io, Cause::InputOutput,
                                            L"sending to the printer failed: " + message);
}

// The first matching type decides. With the PrintDeviceException test moved up, connection and
// read errors derived from it would be reported as failed sends.
Failure FailureOf(const common::Exception& error, const std::wstring& usbDevicePath)
{
    const std::wstring message = OneLine(error.Message());
    // The exception's own text is dropped here, so a busy printer reads the same wherever
    // BusyFailure is used.
    if (Is<lcl::PrinterBuzyException>(error)) {
        return BusyFailure();
    }
    if (Is<common::PrintDeviceConnectionException>(error)) {
        return ConnectionFailure(message, usbDevicePath);
    }
    if (Is<common::PrintDeviceReadException>(error)) {
        return ReadFailure(message);
    }
    if (Is<common::PrintDeviceException>(error)) {
        return SendFailure(message);
    }
    // A frame the transport took only in part.
    if (Is<lcl::TPException>(error)) {
        return MakeFailure(ResultCode::Io, Cause::InputOutput,
                           L"the printer took only part of a command: " + message);
    }
    if (Is<common::WinExceptionBase>(error)) {
        return MakeFailure(ResultCode::System, Cause::System, L"the system refused: " + message);
    }
    return MakeFailure(ResultCode::Internal, Cause::Internal, message);
}

std::wstring StatusRecordProblem(const std::vector<std::uint8_t>& record)
{
    const std::wstring field = lcl::StatusInfo::Implausibility(record);
    // An empty field means that nothing implausible was found, and it is returned as it is:
    // callers take an empty text as no problem.
    return field.empty() ? field : L"not a status record: " + field;
}

} // namespace quor::native
