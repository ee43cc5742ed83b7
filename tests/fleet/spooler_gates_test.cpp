// The pace of a fleet's questions to each spooler, without threads or a spooler: one question
// at a time until the spooler has answered, a few once it has; a failed question answers every
// queue waiting at once; a spooler that is down is asked again one question at a time, at most
// once a SilentPace, while every other poll has its failure at once.
#include "fleet/spooler_gates.h"

#include <gtest/gtest.h>

#include <set>

namespace tp7xx::test {
namespace {

using namespace std::chrono_literals;
using quor::fleet::Clock;
using quor::fleet::SpoolerGates;
using Kind = SpoolerGates::Admission::Kind;
using quor::native::Cause;
using quor::native::Failure;
using quor::native::ResultCode;

const Failure SchedulerSilent{
    ResultCode::SpoolerUnavailable, Cause::SpoolerUnavailable,
    "the CUPS scheduler at /run/cups/cups.sock did not answer within 10 s"};

bool AnyWaiting(std::size_t, std::uint64_t) { return true; }

TEST(SpoolerGates, OneQuestionUntilTheSpoolerHasAnsweredThenAFew)
{
    SpoolerGates gates;
    const Clock::time_point now = Clock::now();
    EXPECT_EQ(Kind::Ask, gates.Admit(L"", 0, 1, now).kind);
    for (std::size_t queue = 1; queue < 8; ++queue) {
        EXPECT_EQ(Kind::Wait, gates.Admit(L"", queue, 1, now).kind);
    }
    // "No such queue" is an answer of the spooler's as much as a route is.
    const Failure unknown{ResultCode::NotFound, Cause::UnknownQueue, "CUPS knows no print queue"};
    const SpoolerGates::Release release = gates.Ended(L"", unknown, now, AnyWaiting);
    EXPECT_EQ((std::vector<std::size_t>{1, 2, 3, 4}), release.ask);
    EXPECT_TRUE(release.answered.empty());
    EXPECT_EQ(Kind::Wait, gates.Admit(L"", 8, 1, now).kind);
    // Each answer lets the next one ask, in the order they came.
    EXPECT_EQ((std::vector<std::size_t>{5}), gates.Ended(L"", {}, now, AnyWaiting).ask);
    Failure failure;
    EXPECT_FALSE(gates.Down(L"", failure));
}

TEST(SpoolerGates, AFailedQuestionAnswersEveryQueueWaitingAtOnce)
{
    SpoolerGates gates;
    const Clock::time_point now = Clock::now();
    gates.Admit(L"", 0, 1, now);
    for (std::size_t queue = 1; queue < 16; ++queue) {
        gates.Admit(L"", queue, 1, now);
    }
    // Queue 3's poll ended meanwhile (a round's time limit): it wants nothing any more.
    const SpoolerGates::Release release =
        gates.Ended(L"", SchedulerSilent, now + 10s,
                    [](std::size_t queue, std::uint64_t) { return queue != 3; });
    EXPECT_TRUE(release.ask.empty());
    EXPECT_EQ(14u, release.answered.size());
    EXPECT_EQ(0u, std::set<std::size_t>(release.answered.begin(), release.answered.end()).count(3));
    EXPECT_EQ(SchedulerSilent.message, release.failure.message);
    EXPECT_EQ(ResultCode::SpoolerUnavailable, release.failure.code);
    Failure failure;
    EXPECT_TRUE(gates.Down(L"", failure));
    EXPECT_EQ(SchedulerSilent.message, failure.message);
}

TEST(SpoolerGates, ASpoolerThatIsDownIsAskedOneQuestionAtATimeAtItsPace)
{
    SpoolerGates gates;
    const Clock::time_point failed = Clock::now();
    gates.Admit(L"", 0, 1, failed);
    gates.Ended(L"", SchedulerSilent, failed, AnyWaiting);

    // Within the pace: answered at once, nothing asked.
    SpoolerGates::Admission soon = gates.Admit(L"", 1, 2, failed + SpoolerGates::SilentPace / 2);
    EXPECT_EQ(Kind::Answered, soon.kind);
    EXPECT_FALSE(soon.probe);
    EXPECT_EQ(SchedulerSilent.message, soon.failure.message);

    // After it: the one poll that asks still has its answer at once; the others, while that
    // question runs, too, and none of them asks.
    const Clock::time_point later = failed + SpoolerGates::SilentPace;
    const SpoolerGates::Admission probe = gates.Admit(L"", 2, 2, later);
    EXPECT_EQ(Kind::Answered, probe.kind);
    EXPECT_TRUE(probe.probe);
    for (std::size_t queue = 3; queue < 10; ++queue) {
        const SpoolerGates::Admission other = gates.Admit(L"", queue, 2, later + 5s);
        EXPECT_EQ(Kind::Answered, other.kind);
        EXPECT_FALSE(other.probe);
    }

    // The spooler is back: its queues ask again, a few at once.
    gates.Ended(L"", {}, later + 6s, AnyWaiting);
    Failure failure;
    EXPECT_FALSE(gates.Down(L"", failure));
    for (std::size_t queue = 0; queue < SpoolerGates::AnsweringAtOnce; ++queue) {
        EXPECT_EQ(Kind::Ask, gates.Admit(L"", queue, 3, later + 6s).kind);
    }
    EXPECT_EQ(Kind::Wait, gates.Admit(L"", 9, 3, later + 6s).kind);
}

TEST(SpoolerGates, EachSpoolerHasItsOwnGate)
{
    EXPECT_EQ(L"", SpoolerGates::SpoolerOf(L"TP720-Office"));
    EXPECT_EQ(L"\\\\printhost", SpoolerGates::SpoolerOf(L"\\\\printhost\\TP720-Hall"));
    EXPECT_EQ(L"\\\\printhost", SpoolerGates::SpoolerOf(L"\\\\printhost"));

    SpoolerGates gates;
    const Clock::time_point now = Clock::now();
    gates.Admit(L"\\\\down", 0, 1, now);
    gates.Ended(L"\\\\down", SchedulerSilent, now, AnyWaiting);
    EXPECT_EQ(Kind::Ask, gates.Admit(L"", 1, 1, now).kind);
    EXPECT_EQ(Kind::Ask, gates.Admit(L"\\\\up", 2, 1, now).kind);
    EXPECT_EQ(Kind::Answered, gates.Admit(L"\\\\down", 3, 1, now).kind);
}

} // namespace
} // namespace tp7xx::test
