// The model table: which vendor and product IDs the library talks to.
#include "lcl/discovery/printers.h"

#include "common/exception.h"
#include "fakes/recording_logger.h"

#include <gtest/gtest.h>

namespace quor::lcl {
namespace {

using tp7xx::test::RecordingLogger;

// Pins down the table of supported models: which vendor and product ID pairs are accepted, the
// order and content of the rows, and what a lookup does when it finds a row or none. The support
// query answers with a plain bool, while the hardware lookup throws and logs for a pair the table
// lacks. Adding or moving a model means changing the expected rows here as well.
TEST(PrintersBase, EachModelIsSupportedWithTheMakersVendorIdOnly)
{
    const Printers printers;
    for (const QUOR_PID pid :
         {QUOR_PID_TAGPRESS_720, QUOR_PID_TAGPRESS_720_SWIFT, QUOR_PID_TAGPRESS_7W}) {
        SCOPED_TRACE(pid);
        EXPECT_TRUE(printers.IsPrinterSupported(QUOR_VID_QUOR, pid));
        // A matching product ID is not enough; the vendor has to match too.
        EXPECT_FALSE(printers.IsPrinterSupported(0x04B8, pid));
        EXPECT_FALSE(printers.IsPrinterSupported(0, pid));
    }
    EXPECT_FALSE(printers.IsPrinterSupported(QUOR_VID_QUOR, 0));
    // The right vendor with a product ID that no row holds is refused.
    EXPECT_FALSE(printers.IsPrinterSupported(QUOR_VID_QUOR, 0x0722));
}

TEST(PrintersBase, TheTableListsThreeModelsInOrder)
{
    const auto models = Printers().GetSupportedPrinters();
    // An assertion rather than an expectation, because the loop below indexes expected by the
    // position in models.
    ASSERT_EQ(3u, models.size());
    const std::pair<const wchar_t*, QUOR_PID> expected[] = {
        {L"QUOR TagPress 720", QUOR_PID_TAGPRESS_720},
        {L"QUOR TagPress 720 Swift", QUOR_PID_TAGPRESS_720_SWIFT},
        {L"QUOR TagPress 7W", QUOR_PID_TAGPRESS_7W},
    };
    for (std::size_t i = 0; i < models.size(); ++i) {
        EXPECT_EQ(expected[i].first, models[i].name);
        EXPECT_EQ(QUOR_VID_QUOR, models[i].GetVid());
        // The whole list is compared, so a row that gained a second product ID would fail.
        EXPECT_EQ(std::vector<QUOR_PID>{expected[i].second}, models[i].GetPids());
    }
}

TEST(PrintersBase, HardwareInfoOfAModelIsItsRow)
{
    RecordingLogger log;
    const auto model =
        Printers().GetPrinterHardwareInfo(QUOR_VID_QUOR, QUOR_PID_TAGPRESS_720_SWIFT);
    EXPECT_EQ(L"QUOR TagPress 720 Swift", model.name);
    // A successful lookup logs nothing at any level.
    EXPECT_TRUE(log.lines.empty());
}

TEST(PrintersBase, HardwareInfoOfUnknownIdsIsALoggedError)
{
    RecordingLogger log;
    const Printers printers;
    // Establishes that the pair is unsupported, so the error below is the lookup's answer to
    // exactly that.
    EXPECT_FALSE(printers.IsPrinterSupported(0, 0));
    try {
        printers.GetPrinterHardwareInfo(0, 0);
        FAIL() << "no error raised";
    } catch (const common::Exception& error) {
        EXPECT_EQ(L"InvalidOperationException", error.ExceptionName());
        EXPECT_EQ(L"printer is not supported", error.Message());
        EXPECT_EQ(L"Printers::GetPrinterHardwareInfo()", error.Source());
    }
    // The log line joins the three parts checked above as source, name and message, separated by
    // colons.
    EXPECT_EQ(std::vector<std::wstring>{L"Printers::GetPrinterHardwareInfo(): "
                                        L"InvalidOperationException: printer is not supported"},
              log.Errors());
    // Nothing else is logged, at error level or any other.
    EXPECT_EQ(1u, log.lines.size());
}

} // namespace
} // namespace quor::lcl
