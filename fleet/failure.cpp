/*
 * Sorts library exceptions into a result code and a one-line reason. FailureOf tests the
 * exception's type to learn which step failed, then searches the message for a time-out or a
 * descriptor limit to refine the code. SystemText does the same wording for bare error numbers.
 */
#include "fleet/failure.h"

#include "common/descriptor_limit.h"
#include "common/unicode.h"
#include "common/win32_error.h"
#include "lcl/tp_exception.h"

namespace quor::fleet {
namespace {

template <class Error>
bool Is(const common::Exception& error)
{
    // The pointer form of dynamic_cast answers null on a mismatch instead of throwing, and it
    // matches derived classes too.
    return dynamic_cast<const Error*>(&error) != nullptr;
}

// System texts end with a line break on Windows ("Connection refused.\r\n"); a reason is one line.
std::string OneLine(std::string text)
{
    // "Connection refused.\r\n" first becomes "Connection refused." with two spaces, then loses
    // the spaces and the full stop. Breaks inside the text remain as spaces.
    for (char& c : text) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '.')) {
        text.pop_back();
    }
    return text;
}

// The USB transport says ", timeout"; the TCP transport gives the system's text for a timed-out
// call.
bool IsTimeOut(const std::wstring& message)
{
    return message.find(L"timeout") != std::wstring::npos ||
           message.find(L"timed out") != std::wstring::npos;
}

} // namespace

std::string SystemText(int error)
{
    const std::string text = OneLine(common::WideToUtf8(common::ErrorAsString(error)));
    // A number without text still gets a reason: 9999 would read "system error 9999".
    std::string said = text.empty() ? "system error " + std::to_string(error) : text;
    if (common::IsDescriptorLimitError(error)) {
        return said + " (" + common::WideToUtf8(common::DescriptorLimitText(error)) + ")";
    }
    return said;
}

Failure FailureOf(const common::Exception& error)
{
    const std::wstring raw = error.Message();
    const std::string message = OneLine(common::WideToUtf8(raw));
    // The order decides, since a test also accepts derived types: the broad WinExceptionBase comes
    // last, so an error that is also of an earlier kind keeps the words for its step.
    if (Is<lcl::PrinterBuzyException>(error)) {
        return {ResultCode::Busy, "the printer is busy: another program is talking to it (its "
                                  "access lock stayed taken for 5 s)"};
    }
    if (Is<common::PrintDeviceConnectionException>(error)) {
        // Asked before the time-out, so running out of descriptors is reported as the system's
        // condition and not as the printer's.
        if (common::MentionsDescriptorLimit(raw)) {
            return {ResultCode::System, "cannot open a connection: " + message};
        }
        return {IsTimeOut(raw) ? ResultCode::Timeout : ResultCode::Connection,
                "cannot connect: " + message};
    }
    if (Is<common::PrintDeviceReadException>(error)) {
        return {IsTimeOut(raw) ? ResultCode::Timeout : ResultCode::Io,
                "reading the reply failed: " + message};
    }
    if (Is<common::PrintDeviceWriteException>(error)) {
        return {IsTimeOut(raw) ? ResultCode::Timeout : ResultCode::Io,
                "sending the request failed: " + message};
    }
    if (Is<lcl::TPException>(error)) {
        return {ResultCode::Io, "the printer took only part of the request: " + message};
    }
    if (Is<common::WinExceptionBase>(error)) {
        return {ResultCode::System, "the system refused: " + message};
    }
    return {ResultCode::Internal, message};
}

} // namespace quor::fleet
