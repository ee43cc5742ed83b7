// One host text names one printer, or none, on every surface: an IPv4 address written as IPv6
// ("[::ffff:ADDR]:PORT") is that printer for status, doctor, watch (the fleet engine) and the C
// API alike, and the shorthand and hex forms ("127.1", "0x7f.0.0.1") are no address for the
// fleet's surfaces either (the single calls' refusal is tested with the other host texts).
#include "fakes/tools/run_cli.h"
#include "fakes/tools/simulated_printer.h"
#include "fakes/tools/surfaces.h"

#include "native/export/tp7xx.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tp7xx::test::SimulatedPrinter;

TEST(AddressTexts, AnIPv4AddressWrittenAsIPv6IsThatPrinterOnEverySurface)
{
    SimulatedPrinter printer(SimulatedPrinter::LoopbackAddress(9), "address-texts");
    const std::string text = "[::ffff:" + printer.Host() + "]:9100";
    const tp7xx::test::Surfaces surfaces =
        tp7xx::test::AskEverySurface(tp7xx::test::TargetKind::Host, text);
    EXPECT_EQ(surfaces.status.code, 0) << surfaces.status.text;
    EXPECT_EQ(surfaces.doctor.code, 0) << surfaces.doctor.text;
    EXPECT_EQ(surfaces.watch.code, 0) << surfaces.watch.text;
    EXPECT_EQ(surfaces.capi.code, 0) << surfaces.capi.text;
    const tp7xx::test::CliRun raw = tp7xx::test::RunTp7xx({"status", "--host", text, "--raw"});
    EXPECT_EQ(raw.exitStatus, 0) << raw.err;
    const auto record = printer.Engine().State().status;
    EXPECT_EQ(raw.out.substr(0, raw.out.find('\n')), tp7xx::test::Hex(record));
}

TEST(AddressTexts, ShorthandAndHexFormsAreNoAddressForTheFleet)
{
    for (const char* text : {"127.1", "0x7f.0.0.1"}) {
        SCOPED_TRACE(text);
        const tp7xx::test::CliRun watch =
            tp7xx::test::RunTp7xx({"watch", "--host", text, "--count", "1"});
        EXPECT_EQ(watch.exitStatus, 2) << watch.out << watch.err;
        EXPECT_NE(watch.err.find("is no IPv4 address"), std::string::npos) << watch.err;
        tp7xx_fleet* fleet = nullptr;
        ASSERT_EQ(tp7xx_fleet_create(0, &fleet), TP7XX_OK);
        std::uint64_t id = 0;
        EXPECT_EQ(tp7xx_fleet_add_host(fleet, text, &id), TP7XX_ERROR_INVALID_ARGUMENT);
        EXPECT_NE(std::string(tp7xx_last_error()).find("is no IPv4 address"), std::string::npos)
            << tp7xx_last_error();
        tp7xx_fleet_destroy(fleet);
    }
}

} // namespace
