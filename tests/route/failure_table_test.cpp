// The one table from a fault to its failure: every kind of fault, as the transports, the
// exchange and the fleet's loop raise it, gets its code, its cause and its words, and the words
// come from the value and what its error said, never from reading a message back.
#include "route/failure.h"

#include "common/exception.h"
#include "common/fault_text.h"
#include "common/socket_layer.h"
#include "common/win32_error.h"
#include "lcl/tp_exception.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using quor::common::Fault;
using quor::common::FaultKind;
using quor::common::FaultStep;
using quor::native::Cause;
using quor::native::Failure;
using quor::native::FailureOf;
using quor::native::ResultCode;

// One row: what goes into FailureOf (the fault, and said if an error spoke) and what must come out
// (code, cause and words). The name goes into the trace, so a failed check names its row.
struct Case {
    const char* name;
    // Written in the table as step, kind, system error number, bytes done, bytes wanted and time
    // limit in ms; what is left out stays at its default. {Receive, TimedOut, timedOut, 20, 32,
    // 10000} reads as 20 of 32 bytes within 10000 ms.
    Fault fault;
    // What the fault's error said; none: the words the fleet's loop gives it (FaultText).
    std::optional<std::wstring> said;
    ResultCode code;
    // Finer than the code: in the table Io splits into InputOutput, ShortReply and
    // ConnectionClosed, and System into DescriptorLimit and System.
    Cause cause;
    // The whole message, compared exactly: usually a lead-in such as "cannot connect: ", then what
    // the error said or, without that, words made from the fault's own numbers.
    std::string words;
};

TEST(FailureTable, EachFaultHasItsCodeCauseAndWords)
{
    // The number for a timed-out socket call differs between platforms, so the socket layer is
    // asked for it; the words expected beside the literal numbers below come from said, not from
    // the number.
    const int timedOut = quor::common::sockets::TimedOutError();
    // Bytes that arrived change the outcome for one kind of fault. TimedOut on Receive with 0 of
    // 32 bytes is a Timeout, the printer did not answer; with 20 of 32 it is Io with ShortReply.
    // ClosedByPrinter gives ConnectionClosed after 0 bytes and ShortReply after 12. The step
    // matters as well: TimedOut has a different lead-in on Connect, Send and Receive. Busy is the
    // one row whose said text is dropped for fixed words; where said is given elsewhere, it stays
    // in the message.
    const Case cases[] = {
        // Reaching the printer.
        {"refused",
         {FaultStep::Connect, FaultKind::Refused, 111},
         L"Connection refused",
         ResultCode::Connection,
         Cause::Refused,
         "cannot connect: Connection refused"},
        {"connect timed out",
         {FaultStep::Connect, FaultKind::TimedOut, timedOut},
         L"Connection timed out",
         ResultCode::Timeout,
         Cause::TimedOut,
         "cannot connect: Connection timed out"},
        {"descriptor limit",
         {FaultStep::Connect, FaultKind::DescriptorLimit, 24},
         L"Too many open files (descriptor limit reached: ...)",
         ResultCode::System,
         Cause::DescriptorLimit,
         "cannot open a connection: Too many open files (descriptor limit reached: ...)"},
        {"invalid address",
         {FaultStep::Connect, FaultKind::InvalidAddress},
         L"invalid printer address '1.2.3'",
         ResultCode::Connection,
         Cause::Refused,
         "cannot connect: invalid printer address '1.2.3'"},
        {"invalid port",
         {FaultStep::Connect, FaultKind::InvalidPort},
         std::nullopt,
         ResultCode::Connection,
         Cause::Refused,
         "cannot connect: invalid printer port 0"},
        {"not a device",
         {FaultStep::Connect, FaultKind::NotADevice},
         L"Unable to open UsbPrint device: not a character device",
         ResultCode::Connection,
         Cause::Refused,
         "cannot connect: Unable to open UsbPrint device: not a character device"},
        // The request.
        {"send timed out",
         {FaultStep::Send, FaultKind::TimedOut},
         L"Unable to write data to UsbPrint device, timeout",
         ResultCode::Timeout,
         Cause::TimedOut,
         "the printer took no more bytes in time: Unable to write data to UsbPrint device, "
         "timeout"},
        {"took no more bytes",
         {FaultStep::Send, FaultKind::TookNoMoreBytes, 0, 1, 3},
         std::nullopt,
         ResultCode::Io,
         Cause::InputOutput,
         "sending to the printer failed: connection took no more bytes after 1 of 3 bytes"},
        {"reset while sending",
         {FaultStep::Send, FaultKind::Reset, 104},
         L"Connection reset by peer",
         ResultCode::Io,
         Cause::InputOutput,
         "sending to the printer failed: Connection reset by peer"},
        {"no progress",
         {FaultStep::Send, FaultKind::NoProgress},
         L"Unable to write data to UsbPrint device",
         ResultCode::Io,
         Cause::InputOutput,
         "sending to the printer failed: Unable to write data to UsbPrint device"},
        {"command in part",
         {FaultStep::Send, FaultKind::PartialWrite, 0, 0, 3},
         L"could not write 3 bytes; only 0 bytes were written",
         ResultCode::Io,
         Cause::InputOutput,
         "the printer took only part of a command: could not write 3 bytes; only 0 bytes were "
         "written"},
        // The reply.
        {"silent",
         {FaultStep::Receive, FaultKind::TimedOut, 0, 0, 32, 10000},
         L"Unable to read data from UsbPrint device, timeout",
         ResultCode::Timeout,
         Cause::TimedOut,
         "the printer did not answer: Unable to read data from UsbPrint device, timeout"},
        {"dripped in part",
         {FaultStep::Receive, FaultKind::TimedOut, timedOut, 20, 32, 10000},
         std::nullopt,
         ResultCode::Io,
         Cause::ShortReply,
         "the reply came short: no complete reply within 10000 ms; 20 of 32 bytes arrived"},
        {"closed at once",
         {FaultStep::Receive, FaultKind::ClosedByPrinter, 0, 0, 32},
         std::nullopt,
         ResultCode::Io,
         Cause::ConnectionClosed,
         "the printer closed the connection without answering: connection closed by the "
         "printer after 0 of 32 bytes"},
        {"closed half way",
         {FaultStep::Receive, FaultKind::ClosedByPrinter, 0, 12, 32},
         std::nullopt,
         ResultCode::Io,
         Cause::ShortReply,
         "the reply came short: connection closed by the printer after 12 of 32 bytes"},
        {"cut short",
         {FaultStep::Receive, FaultKind::CutShort, 0, 20, 32},
         L"reply cut short after 20 of 32 bytes: Unable to read data from UsbPrint device, "
         L"timeout",
         ResultCode::Io,
         Cause::ShortReply,
         "the reply came short: reply cut short after 20 of 32 bytes: Unable to read data from "
         "UsbPrint device, timeout"},
        {"reset while reading",
         {FaultStep::Receive, FaultKind::Reset, 104, 0, 32},
         L"Connection reset by peer",
         ResultCode::Io,
         Cause::InputOutput,
         "reading the reply failed: Connection reset by peer"},
        {"device hung up",
         {FaultStep::Receive, FaultKind::HungUp},
         L"Unable to read data from UsbPrint device",
         ResultCode::Io,
         Cause::InputOutput,
         "reading the reply failed: Unable to read data from UsbPrint device"},
        // Beyond the transport.
        {"busy",
         {FaultStep::None, FaultKind::Busy},
         L"Unable to acquire 'x' event",
         ResultCode::Busy,
         Cause::Busy,
         "the printer is busy: another program is talking to it (its access lock stayed taken "
         "for 5 s)"},
        {"round over",
         {FaultStep::None, FaultKind::RoundTimeLimit, 0, 0, 0, 300},
         std::nullopt,
         ResultCode::Timeout,
         Cause::TimedOut,
         "the round's time limit of 300 ms ran out first"},
        {"not a status record",
         {FaultStep::None, FaultKind::NotAStatusRecord},
         L"not a status record: the print state (byte 0, bits 0-2) holds 5",
         ResultCode::NotAStatusRecord,
         Cause::NotAStatusRecord,
         "not a status record: the print state (byte 0, bits 0-2) holds 5"},
        {"system refused",
         {FaultStep::None, FaultKind::SystemRefused, 13},
         L"EACCES (Permission denied)",
         ResultCode::System,
         Cause::System,
         "the system refused: EACCES (Permission denied)"},
        {"internal",
         {FaultStep::None, FaultKind::Internal},
         L"not now",
         ResultCode::Internal,
         Cause::Internal,
         "not now"},
        {"no fault at all", {}, L"what", ResultCode::Internal, Cause::Internal, "what"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With no said text the one-argument overload has to make the words itself: {Send,
        // TookNoMoreBytes, 0, 1, 3} becomes "connection took no more bytes after 1 of 3 bytes",
        // behind the same lead-in that a reset while sending gets.
        const Failure failure = c.said ? FailureOf(c.fault, *c.said) : FailureOf(c.fault);
        EXPECT_EQ(c.code, failure.code);
        EXPECT_EQ(c.cause, failure.cause);
        EXPECT_EQ(c.words, failure.message);
        // The fault comes through unchanged, so step, kind and numbers can still be read from the
        // failure after the words are made.
        EXPECT_EQ(c.fault, failure.fault);
    }
}

TEST(FailureTable, WhatASystemSaysBecomesOneLine)
{
    // Windows' texts end with a full stop and a line break.
    const Failure failure = FailureOf({FaultStep::Connect, FaultKind::Refused, 10061},
                                      L"No connection could be made.\r\n");
    // The line break goes and so does the full stop before it, while the lead-in is added as for
    // the refused connection in the table; the number 10061 does not show in the words.
    EXPECT_EQ("cannot connect: No connection could be made", failure.message);
}

TEST(FailureTable, AnErrorIsToldByTheFaultItCarriesNotByItsMessage)
{
    // The same words, two faults: the value decides.
    const std::wstring words = L"connection closed by the printer after 12 of 32 bytes";
    // The fault travels inside the exception as its third argument; 12 of 32 bytes had arrived, so
    // it counts as a short reply, as in the table.
    const quor::common::PrintDeviceReadException closed(
        words, L"R()", {FaultStep::Receive, FaultKind::ClosedByPrinter, 0, 12, 32});
    EXPECT_EQ(Cause::ShortReply, FailureOf(closed).cause);
    // The text still speaks of a closed connection, but SystemError on Receive is a failed read
    // and gets the lead-in for that.
    const quor::common::PrintDeviceReadException failed(
        words, L"R()", {FaultStep::Receive, FaultKind::SystemError, 5});
    EXPECT_EQ(Cause::InputOutput, FailureOf(failed).cause);
    // Narrowing character by character works because the words are plain ASCII; other text would
    // need a real conversion.
    EXPECT_EQ("reading the reply failed: " + std::string(words.begin(), words.end()),
              FailureOf(failed).message);

    // Raised without a fault, an error stands for what its class stands for.
    struct ByClass {
        const char* name;
        // Copied from the result of FaultOf while its temporary exception still exists, so the
        // loop below needs no exception object.
        Fault fault;
        ResultCode code;
    };
    // None of these exceptions is given a fault, so FaultOf has to derive one from the class.
    // Read, write and protocol errors share Io; an InvalidOperationException falls to Internal,
    // the code an empty fault gets in the table above.
    const ByClass classes[] = {
        {"busy", quor::native::FaultOf(quor::lcl::PrinterBuzyException(L"held", L"L()")),
         ResultCode::Busy},
        {"connection",
         quor::native::FaultOf(quor::common::PrintDeviceConnectionException(L"no", L"C()")),
         ResultCode::Connection},
        {"read", quor::native::FaultOf(quor::common::PrintDeviceReadException(L"no", L"R()")),
         ResultCode::Io},
        {"write", quor::native::FaultOf(quor::common::PrintDeviceWriteException(L"no", L"W()")),
         ResultCode::Io},
        {"protocol", quor::native::FaultOf(quor::lcl::TPException(L"no", L"P()")), ResultCode::Io},
        {"system", quor::native::FaultOf(quor::common::Win32Error(5, L"S()")), ResultCode::System},
        {"other", quor::native::FaultOf(quor::common::InvalidOperationException(L"no", L"O()")),
         ResultCode::Internal},
    };
    for (const ByClass& c : classes) {
        SCOPED_TRACE(c.name);
        // The words are the same for all rows, so a difference in code can come from the fault
        // alone.
        EXPECT_EQ(c.code, FailureOf(c.fault, L"no").code);
    }
    // A system error keeps its number.
    EXPECT_EQ(5, quor::native::FaultOf(quor::common::Win32Error(5, L"S()")).systemError);
}

} // namespace
