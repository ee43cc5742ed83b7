// The faults of the one-verdict table that take the protocol's own time to show, fed to every
// surface like the others (every_surface_test.cpp): a printer that never answers (the reply's
// 10 s) and one another program holds (the lock's 5 s).
#include "fakes/tools/simulated_printer.h"
#include "fakes/tools/surfaces.h"
#include "fakes/held_lock.h"
#include "tools/shared/wide_text.h"

#include "native/export/tp7xx.h"

#include <gtest/gtest.h>

namespace {

using tp7xx::test::ExpectOneVerdict;
using tp7xx::test::SimulatedPrinter;
using tp7xx::test::TargetKind;

class EverySurfaceSlowTest : public testing::Test {
protected:
    EverySurfaceSlowTest() : printer(SimulatedPrinter::LoopbackAddress(13), "every-surface-slow") {}

    SimulatedPrinter printer;
};

TEST_F(EverySurfaceSlowTest, APrinterThatNeverAnswers)
{
    tp7xx::sim::Faults faults;
    faults.neverAnswer = true;
    printer.Engine().SetFaults(faults);
    ExpectOneVerdict(TargetKind::Host, printer.Host(), TP7XX_ERROR_TIMEOUT,
                     "the printer did not answer", "timeout");
}

TEST_F(EverySurfaceSlowTest, APrinterAnotherProgramHolds)
{
    // The lock every surface takes for a printer named by its address.
    const tp7xx::test::HeldLock held(
        quor::lcl::NetworkPrinterInfo(tp7xx::cli::Wide(printer.Host())));
    ExpectOneVerdict(TargetKind::Host, printer.Host(), TP7XX_ERROR_BUSY,
                     "another program is talking to it", "busy");
}

} // namespace
