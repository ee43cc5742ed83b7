// The questions to the CUPS scheduler against schedulers that misbehave: each question ends by
// its one deadline (a short one here, so nothing waits long), and a scheduler that cannot be
// asked is told apart from one that knows no such queue.
#include "lcl/discovery/printers_cups.h"

#include "common/unicode.h"
#include "fakes/fake_cups_scheduler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cups/ipp.h>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
using quor::lcl::CupsFailure;
using quor::lcl::CupsScheduler;
using tp7xx::test::FakeCupsScheduler;
using tp7xx::test::SchedulerScript;

// The time allowed for one whole question. The expected texts below spell it out as "200 ms", so
// the two must change together.
constexpr std::chrono::milliseconds Bound{200};

// Turns the scheduler's wide texts into UTF-8, to compare them with the narrow expectations and
// print them when a check fails.
std::string Narrow(const std::wstring& text) { return quor::common::WideToUtf8(text); }

// One kind of misbehaviour, with what a lookup and a listing must each report about it.
struct SickCase {
    const char* what;
    SchedulerScript script;
    CupsFailure failure;
    // A part of the failure text behind "the CUPS scheduler at PATH ", when a queue is looked
    // up and when the queues are listed.
    std::string findText;
    // Differs from findText only for the IPP error, where the message says which question was
    // refused.
    std::string listText;
    // Set where nothing but the deadline ends the question, so that the time taken also has a
    // lower limit.
    bool waitsTheBound;
};

// Announces a body of 100 bytes and sends 2 of them, so the reply can be recognised as incomplete
// by its length.
void CutShort(tp7xx::test::SchedulerConnection& connection)
{
    static const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n\x02\x00";
    // The length is passed because the body ends in a zero byte, at which a plain C string would
    // stop after 41 bytes. The 1 taken off is the literal's own terminator.
    connection.Send(std::string(reply, sizeof reply - 1));
}

TEST(CupsScheduler, ASchedulerThatCannotBeAskedIsAFailureOfItsOwnWithinOneDeadline)
{
    const std::string silent = "did not answer within 200 ms";
    // The open bracket requires a further detail once part of a reply has come in. What follows it
    // is not compared, since the progress of a trickling reply depends on timing.
    const std::string partly = "did not answer within 200 ms (";
    const SickCase cases[] = {
        {"silent", FakeCupsScheduler::Silent(), CupsFailure::NoAnswer, silent, silent, true},
        {"headers, then nothing", FakeCupsScheduler::HeadersThenNothing(), CupsFailure::NoAnswer,
         partly, partly, true},
        // Faster than any single wait would notice: only a deadline for the whole ends it.
        {"trickling a byte every 10 ms",
         FakeCupsScheduler::Trickling(std::chrono::milliseconds(10)), CupsFailure::NoAnswer, partly,
         partly, true},
        {"garbage", FakeCupsScheduler::Garbage(), CupsFailure::Garbled,
         "sent a reply that is not HTTP", "sent a reply that is not HTTP", false},
        {"an HTTP reply that is not IPP", FakeCupsScheduler::Reply("200 OK", "not IPP at all"),
         CupsFailure::Garbled, "sent a reply that is not IPP", "sent a reply that is not IPP",
         false},
        {"cut short", CutShort, CupsFailure::Garbled,
         "closed the connection after 42 bytes of its reply, which was not complete",
         "closed the connection after 42 bytes of its reply, which was not complete", false},
        {"an HTTP error", FakeCupsScheduler::Reply("500 Internal Server Error", ""),
         CupsFailure::Refused, "refused the question: HTTP 500 Internal Server Error",
         "refused the question: HTTP 500 Internal Server Error", false},
        {"an IPP error",
         FakeCupsScheduler::Reply("200 OK",
                                  FakeCupsScheduler::StatusResponse(IPP_STATUS_ERROR_FORBIDDEN)),
         CupsFailure::Refused, "refused the question for 'tp7xx-sick': client-error-forbidden",
         "refused to list its queues: client-error-forbidden", false},
    };
    for (const SickCase& c : cases) {
        SCOPED_TRACE(c.what);
        FakeCupsScheduler fake(c.script);
        for (const bool list : {false, true}) {
            // A new object for each question, so that no failure or text is carried over from the
            // lookup to the listing.
            CupsScheduler scheduler(fake.SocketPath(), 631, Bound);
            const auto start = Clock::now();
            const bool answered = list ? scheduler.ListQueues().has_value()
                                       : scheduler.FindQueue(L"tp7xx-sick").has_value();
            const auto took = Clock::now() - start;
            EXPECT_FALSE(answered);
            EXPECT_EQ(scheduler.Failure(), c.failure);
            const std::string text = Narrow(scheduler.ErrorText());
            const std::string subject = "the CUPS scheduler at " + fake.SocketPath() + " ";
            // Searching backwards from position 0 can match only at the start, so this is a test
            // for a prefix.
            EXPECT_EQ(text.rfind(subject, 0), 0u) << text;
            const std::string& part = list ? c.listText : c.findText;
            // Joined with the subject, the part must follow the socket path directly; more text
            // may come after it.
            EXPECT_NE(text.find(subject + part), std::string::npos) << text;
            if (c.waitsTheBound) {
                // Allows for timer rounding: 195 ms is enough, but giving up early is not.
                EXPECT_GE(took, Bound - std::chrono::milliseconds(5));
            }
            // Holds for every case, also those that fail without waiting; 900 ms in all leaves
            // room for a busy machine.
            EXPECT_LT(took, Bound + std::chrono::milliseconds(700));
        }
    }
}

TEST(CupsScheduler, NothingListeningIsUnreachableAtOnce)
{
    // The directory does not exist, so connecting fails with ENOENT, which the error text must
    // name.
    CupsScheduler scheduler("/nonexistent/tp7xx/cups.sock", 631, Bound);
    EXPECT_FALSE(scheduler.FindQueue(L"tp7xx-away"));
    EXPECT_EQ(scheduler.Failure(), CupsFailure::Unreachable);
    EXPECT_EQ(Narrow(scheduler.ErrorText()),
              "the CUPS scheduler at /nonexistent/tp7xx/cups.sock cannot be reached: ENOENT (No "
              "such file or directory)");
}

TEST(CupsScheduler, AnAnswerInChunksByteByByteIsReadWhole)
{
    const std::string response = FakeCupsScheduler::QueueResponse(
        "TP7xx-Chunks", "Local Raw Printer", "socket://127.0.0.151:9100");
    FakeCupsScheduler fake(FakeCupsScheduler::ChunkedReply(response, 7));
    // A far longer deadline than Bound, because this answer is good and its slow arrival must not
    // end the question.
    CupsScheduler scheduler(fake.SocketPath(), 631, std::chrono::seconds(10));
    // Asked for in lower case; the result must carry the name as the scheduler spells it,
    // TP7xx-Chunks.
    const auto queue = scheduler.FindQueue(L"tp7xx-chunks");
    ASSERT_TRUE(queue) << Narrow(scheduler.ErrorText());
    EXPECT_EQ(queue->name, L"TP7xx-Chunks");
    EXPECT_EQ(queue->makeAndModel, L"Local Raw Printer");
    EXPECT_EQ(queue->deviceUri, L"socket://127.0.0.151:9100");
    EXPECT_EQ(scheduler.Failure(), CupsFailure::None);
}

TEST(CupsScheduler, NoSuchQueueIsAnAnswerNotAFailure)
{
    FakeCupsScheduler fake(FakeCupsScheduler::Reply(
        "200 OK", FakeCupsScheduler::StatusResponse(IPP_STATUS_ERROR_NOT_FOUND)));
    CupsScheduler scheduler(fake.SocketPath(), 631, Bound);
    EXPECT_FALSE(scheduler.FindQueue(L"tp7xx-none"));
    // FindQueue comes back empty here just as it does after a failure, so only Failure() tells the
    // two apart.
    EXPECT_EQ(scheduler.Failure(), CupsFailure::None);
    EXPECT_EQ(Narrow(scheduler.ErrorText()), "the CUPS scheduler knows no queue 'tp7xx-none'");
    // A scheduler without queues answers "not found" to the list as well.
    const auto queues = scheduler.ListQueues();
    // For a listing the same answer becomes a list that is present and empty; an absent list would
    // mean a failure.
    ASSERT_TRUE(queues);
    EXPECT_TRUE(queues->empty());
}

} // namespace
