/*
 * Turns what went wrong into a Failure: a result code, a cause and a UTF-8 message. An exception
 * goes first through FaultOf, which takes the fault it carries or else derives one from its class;
 * the fault then picks a row of Table, and the row says which code, cause and wording apply. A USB
 * device that could not be opened may leave this path early with a more exact reason from
 * ExplainUnopenedDevice. A fault met without an exception enters at the table, with its FaultText
 * as the words. No state is kept between calls.
 */
#include "route/failure.h"

#include "common/exception.h"
#include "common/fault_text.h"
#include "common/unicode.h"
#include "lcl/status_info.h"
#include "lcl/tp_exception.h"
#include "route/device_access.h"

#include <cwctype>
#include <iterator>
#include <utility>

namespace quor::native {
namespace {

using common::Fault;
using common::FaultKind;
using common::FaultStep;

template <class Error>
bool Is(const common::Exception& error)
{
    // A pointer cast gives null on a mismatch instead of throwing. It also matches classes derived
    // from Error, which is why the order of the tests in FaultOf matters.
    return dynamic_cast<const Error*>(&error) != nullptr;
}

std::wstring Trimmed(const std::wstring& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::iswspace(static_cast<wint_t>(text[begin]))) {
        ++begin;
    }
    // Blanks and full stops are stripped together, so a stop behind a line break goes too:
    // "refused.\r\n", which OneLine has made "refused." and two blanks, ends as "refused". Full
    // stops at the front stay.
    while (end > begin &&
           (std::iswspace(static_cast<wint_t>(text[end - 1])) || text[end - 1] == L'.')) {
        --end;
    }
    return text.substr(begin, end - begin);
}

// System texts end with a line break (and on Windows with a full stop before it).
std::wstring OneLine(std::wstring text)
{
    for (wchar_t& c : text) {
        if (c == L'\r' || c == L'\n') {
            c = L' ';
        }
    }
    return Trimmed(text);
}

// Whether part of the reply had come: a reply that began and then failed is a short one, never
// "no answer".
enum class Came { Any, Nothing, Part };

enum class Words {
    Lead,  // the lead, ": ", and what the fault's error said
    Fixed, // the lead alone
    Said,  // what the fault's error said alone
};

// One rule of the table: step, kind and came are the conditions, the rest is the outcome. The lead
// may be null only where words is Said, since the other two wordings build a string from it.
struct Row {
    FaultStep step; // None: any step
    FaultKind kind; // None: any kind
    Came came;
    ResultCode code;
    Cause cause;
    Words words;
    const wchar_t* lead;
};

// Rows are matched in order; the first that fits gives the failure.
const Row Table[] = {
    {FaultStep::None, FaultKind::Busy, Came::Any, ResultCode::Busy, Cause::Busy, Words::Fixed,
     L"the printer is busy: another program is talking to it (its access lock stayed taken for "
     L"5 s)"},
    {FaultStep::None, FaultKind::RoundTimeLimit, Came::Any, ResultCode::Timeout, Cause::TimedOut,
     Words::Said, nullptr},
    {FaultStep::None, FaultKind::NotAStatusRecord, Came::Any, ResultCode::NotAStatusRecord,
     Cause::NotAStatusRecord, Words::Said, nullptr},
    {FaultStep::None, FaultKind::PartialWrite, Came::Any, ResultCode::Io, Cause::InputOutput,
     Words::Lead, L"the printer took only part of a command"},
    {FaultStep::None, FaultKind::SystemRefused, Came::Any, ResultCode::System, Cause::System,
     Words::Lead, L"the system refused"},
    {FaultStep::None, FaultKind::Internal, Came::Any, ResultCode::Internal, Cause::Internal,
     Words::Said, nullptr},
    // Reaching the printer. The process's descriptors ran out, not the printer's connection.
    {FaultStep::Connect, FaultKind::DescriptorLimit, Came::Any, ResultCode::System,
     Cause::DescriptorLimit, Words::Lead, L"cannot open a connection"},
    {FaultStep::Connect, FaultKind::NoDescriptorCameFree, Came::Any, ResultCode::System,
     Cause::DescriptorLimit, Words::Lead, L"cannot open a connection"},
    {FaultStep::Connect, FaultKind::TimedOut, Came::Any, ResultCode::Timeout, Cause::TimedOut,
     Words::Lead, L"cannot connect"},
    {FaultStep::Connect, FaultKind::None, Came::Any, ResultCode::Connection, Cause::Refused,
     Words::Lead, L"cannot connect"},
    // The request.
    {FaultStep::Send, FaultKind::TimedOut, Came::Any, ResultCode::Timeout, Cause::TimedOut,
     Words::Lead, L"the printer took no more bytes in time"},
    {FaultStep::Send, FaultKind::None, Came::Any, ResultCode::Io, Cause::InputOutput, Words::Lead,
     L"sending to the printer failed"},
    // The reply.
    {FaultStep::Receive, FaultKind::TimedOut, Came::Part, ResultCode::Io, Cause::ShortReply,
     Words::Lead, L"the reply came short"},
    {FaultStep::Receive, FaultKind::ClosedByPrinter, Came::Part, ResultCode::Io, Cause::ShortReply,
     Words::Lead, L"the reply came short"},
    {FaultStep::Receive, FaultKind::CutShort, Came::Part, ResultCode::Io, Cause::ShortReply,
     Words::Lead, L"the reply came short"},
    {FaultStep::Receive, FaultKind::ClosedByPrinter, Came::Any, ResultCode::Io,
     Cause::ConnectionClosed, Words::Lead, L"the printer closed the connection without answering"},
    {FaultStep::Receive, FaultKind::TimedOut, Came::Any, ResultCode::Timeout, Cause::TimedOut,
     Words::Lead, L"the printer did not answer"},
    {FaultStep::Receive, FaultKind::None, Came::Any, ResultCode::Io, Cause::InputOutput,
     Words::Lead, L"reading the reply failed"},
    // Anything else is the library's own fault.
    {FaultStep::None, FaultKind::None, Came::Any, ResultCode::Internal, Cause::Internal,
     Words::Said, nullptr},
};

// All three conditions must hold. The byte count decides the last: a Receive fault of kind
// TimedOut with done 7 fits the Part row and becomes ShortReply, while with done 0 it passes that
// row by and reaches the later Any row, TimedOut.
bool Fits(const Row& row, const Fault& fault)
{
    return (row.step == FaultStep::None || row.step == fault.step) &&
           (row.kind == FaultKind::None || row.kind == fault.kind) &&
           (row.came == Came::Any || (row.came == Came::Part) == (fault.done > 0));
}

// The first match wins, so a narrow row must stand above a wider one of the same step: the Connect
// row of kind None would swallow the connect timeouts if it came before theirs.
const Row& RowOf(const Fault& fault)
{
    for (const Row& row : Table) {
        if (Fits(row, fault)) {
            return row;
        }
    }
    // The last row has no conditions, so the loop has already returned by here. That row must stay
    // last and unconditional; this line gives the function a result on every path.
    return *std::prev(std::end(Table));
}

} // namespace

Failure MakeFailure(ResultCode code, Cause cause, const std::wstring& message)
{
    return {code, cause, common::WideToUtf8(message)};
}

// The base is built before the member, so the message is copied for what() before the parameter is
// moved from. Both uses of the name in the initializers mean the parameter, not the member.
FailureError::FailureError(Failure failure)
    : std::runtime_error(failure.message), failure(std::move(failure))
{
}

FailureError::FailureError(ResultCode code, Cause cause, const std::wstring& message)
    : FailureError(MakeFailure(code, cause, message))
{
}

// For example, a Connect fault of kind Refused has no row of its own and falls to the Connect row
// of kind None: with "Connection refused." as said, the result is code Connection and the message
// "cannot connect: Connection refused".
Failure FailureOf(const Fault& fault, const std::wstring& said)
{
    const Row& row = RowOf(fault);
    std::wstring words;
    switch (row.words) {
    case Words::Lead:
        words = std::wstring(row.lead) + L": " + OneLine(said);
        break;
    case Words::Fixed:
        words = row.lead;
        break;
    case Words::Said:
        // Only an internal fault's text is put on one line here; the other Said rows pass their
        // text on untouched.
        words = row.cause == Cause::Internal ? OneLine(said) : said;
        break;
    }
    Failure failure = MakeFailure(row.code, row.cause, words);
    // The table's outcome is coarser than the fault, so the fault itself travels along for callers
    // that need its details.
    failure.fault = fault;
    return failure;
}

Failure FailureOf(const Fault& fault) { return FailureOf(fault, common::FaultText(fault)); }

Fault FaultOf(const common::Exception& error)
{
    // A recorded fault wins over the class of the exception, as it can tell more, such as how many
    // bytes had moved.
    if (error.GetFault().IsFault()) {
        return error.GetFault();
    }
    // From here on the class decides. A class tested after its own base would never be reached, so
    // a narrower class must stay above a wider one.
    if (Is<lcl::PrinterBuzyException>(error)) {
        return {FaultStep::None, FaultKind::Busy};
    }
    if (Is<common::PrintDeviceConnectionException>(error)) {
        return {FaultStep::Connect, FaultKind::Refused};
    }
    if (Is<common::PrintDeviceReadException>(error)) {
        return {FaultStep::Receive, FaultKind::SystemError};
    }
    if (Is<common::PrintDeviceException>(error)) {
        return {FaultStep::Send, FaultKind::SystemError};
    }
    if (Is<lcl::TPException>(error)) {
        return {FaultStep::Send, FaultKind::PartialWrite};
    }
    if (Is<common::WinExceptionBase>(error)) {
        return {FaultStep::None, FaultKind::SystemRefused};
    }
    // An error of none of these classes matches the Internal row, which keeps its message and
    // gives it ResultCode::Internal.
    return {FaultStep::None, FaultKind::Internal};
}

Failure FailureOf(const common::Exception& error, const std::wstring& usbDevicePath)
{
    const Fault fault = FaultOf(error);
    // A USB device that would not open is looked at once more: missing, or not the user's.
    const bool unopened = fault.step == FaultStep::Connect &&
                          fault.kind != FaultKind::DescriptorLimit &&
                          fault.kind != FaultKind::TimedOut;
    // An empty path means that no USB device was involved, and the second look is skipped. Running
    // out of descriptors or of time says nothing about the device, so those two kinds do not count
    // as unopened.
    if (unopened && !usbDevicePath.empty()) {
        // Without an explanation the failure falls through to the table, as for a network printer.
        if (const auto why = ExplainUnopenedDevice(usbDevicePath)) {
            const ResultCode code = why->cause == Cause::AccessDenied ? ResultCode::AccessDenied
                                                                      : ResultCode::Connection;
            // The explanation replaces the exception's own message, but the original fault is
            // still attached below.
            Failure failure = MakeFailure(code, why->cause, why->text);
            failure.fault = fault;
            return failure;
        }
    }
    return FailureOf(fault, error.Message());
}

std::wstring StatusRecordProblem(const std::vector<std::uint8_t>& record)
{
    // Empty means plausible and must stay empty, because callers test for it; the prefix is added
    // only to a real problem.
    const std::wstring field = lcl::StatusInfo::Implausibility(record);
    return field.empty() ? field : L"not a status record: " + field;
}

} // namespace quor::native
