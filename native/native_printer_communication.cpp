/*
 * Runs each host operation on a Printer built for that call alone, so the queue is checked anew
 * and no failure carries over from an earlier call.
 */
#include "native/native_printer_communication.h"

#include "native/printer.h"

namespace quor::native {
namespace {

// The one place where a null name becomes the empty one; every layer below takes a name.
const wchar_t* NameOrEmpty(const wchar_t* printerName)
{
    return printerName != nullptr ? printerName : L"";
}

// The printer comes by reference because the operation runs while the arguments are evaluated; a
// failure passed as an argument could be read before it.
template <class Result>
Result Told(const Printer& printer, Result result, Failure* why)
{
    if (why != nullptr) {
        *why = printer.LastFailure();
    }
    return result;
}

} // namespace

std::vector<std::uint8_t> NativePrinterCommunication::GetStatus(const wchar_t* printerName,
                                                                bool isNetworked,
                                                                bool hasRollSwitching,
                                                                lcl::ISetupApi* setupApi,
                                                                Failure* why)
{
    // A queue problem found by the constructor clears the name, so the operation returns the empty
    // result and leaves that reason in place.
    Printer printer(NameOrEmpty(printerName), setupApi);
    return Told(printer, printer.GetStatus(isNetworked, hasRollSwitching), why);
}

std::vector<std::uint8_t> NativePrinterCommunication::GetEthernetConfiguration(
    const wchar_t* printerName, lcl::ISetupApi* setupApi, Failure* why)
{
    Printer printer(NameOrEmpty(printerName), setupApi);
    return Told(printer, printer.GetEthernetConfiguration(), why);
}

std::int32_t NativePrinterCommunication::SetEthernetConfiguration(
    const wchar_t* printerName, std::vector<std::uint8_t> ethernetConfiguration,
    lcl::ISetupApi* setupApi, const lcl::ReadBackObserver& observer, Failure* why)
{
    // A result of 1 has two reasons, told apart only through why: a record not 61 bytes long, or a
    // printer still printing.
    Printer printer(NameOrEmpty(printerName), setupApi);
    return Told(printer,
                printer.SetEthernetConfiguration(std::move(ethernetConfiguration), observer), why);
}

} // namespace quor::native
