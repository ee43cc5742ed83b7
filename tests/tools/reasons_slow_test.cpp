// The reasons of the faults that take the protocol's own time to show: a printer that never
// answers (10 s), one whose reply stops half way (10 s), one that another program holds (the
// lock's 5 s). Every surface (status, doctor, watch on the fleet engine, the C API) gives the same
// code and reason; a reply that came in part says how much came and is never called "no answer".
#include "fakes/held_lock.h"
#include "fakes/tools/network_queue.h"
#include "fakes/tools/simulated_printer.h"
#include "fakes/tools/surfaces.h"
#include "tools/shared/wide_text.h"

#include "native/export/tp7xx.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using tp7xx::test::AskEverySurface;
using tp7xx::test::ExpectSameReason;
using tp7xx::test::NetworkQueue;
using tp7xx::test::SimulatedPrinter;
using tp7xx::test::Surfaces;
using tp7xx::test::TargetKind;

class ReasonsSlowTest : public testing::Test {
protected:
    ReasonsSlowTest()
        : printer(SimulatedPrinter::LoopbackAddress(8), "reasons-slow"),
          queue("reasons-slow", printer.Host())
    {
    }

    void Fault(bool neverAnswer, bool shortReply)
    {
        tp7xx::sim::Faults faults;
        faults.neverAnswer = neverAnswer;
        faults.shortReply = shortReply;
        printer.Engine().SetFaults(faults);
    }

    SimulatedPrinter printer;
    NetworkQueue queue;
};

TEST_F(ReasonsSlowTest, APrinterThatNeverAnswersTimesOut)
{
    Fault(true, false);
    ExpectSameReason(AskEverySurface(TargetKind::Queue, queue.Name()), TP7XX_ERROR_TIMEOUT,
                     "status-exchange", "the printer did not answer");
}

TEST_F(ReasonsSlowTest, AReplyThatStopsHalfWaySaysHowMuchCame)
{
    Fault(false, true);
    const Surfaces surfaces = AskEverySurface(TargetKind::Queue, queue.Name());
    ExpectSameReason(surfaces, TP7XX_ERROR_IO, "status-exchange", "16 of 32 bytes arrived");
    EXPECT_EQ(surfaces.status.text.find("did not answer"), std::string::npos)
        << surfaces.status.text;
}

TEST_F(ReasonsSlowTest, APrinterAnotherProgramHoldsIsBusy)
{
    std::optional<tp7xx::test::HeldLock> held;
    held.emplace(quor::lcl::NetworkPrinterInfo(tp7xx::cli::Wide(queue.Name())));
    const Surfaces surfaces = AskEverySurface(TargetKind::Queue, queue.Name());
    held.reset();
    ExpectSameReason(surfaces, TP7XX_ERROR_BUSY, "lock", "another program is talking to it");
}

} // namespace
