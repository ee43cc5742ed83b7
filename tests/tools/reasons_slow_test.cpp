// The reasons of the faults that take the protocol's own time to show: a printer that never
// answers (10 s), one whose reply stops half way (10 s), one that another program holds (the
// lock's 5 s). Every surface (status, doctor, watch on the fleet engine, the C API) gives the same
// code and reason; a reply that came in part says how much came and is never called "no answer".
#include "lcl/lock/printer_access_synchronizer.h"
#include "tools/shared/wide_text.h"
#include "tools/support/network_queue.h"
#include "tools/support/simulated_printer.h"
#include "tools/support/surfaces.h"

#include "native/export/tp7xx.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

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
    std::promise<void> held;
    std::promise<void> release;
    std::thread holder([&] {
        const quor::lcl::PrinterAccessSynchronizer lock(
            quor::lcl::NetworkPrinterInfo(tp7xx::cli::Wide(queue.Name())), 5000);
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    const Surfaces surfaces = AskEverySurface(TargetKind::Queue, queue.Name());
    release.set_value();
    holder.join();
    ExpectSameReason(surfaces, TP7XX_ERROR_BUSY, "lock", "another program is talking to it");
}

} // namespace
