// Failures of the setup interface and the Configuration Manager: which error leaves the
// enumeration, with which source and log line, and that both device sets are destroyed anyway;
// and the failures the filters survive.
#include "lcl/discovery/printers.h"

#include "common/exception.h"
#include "common/win32_error.h"
#include "fakes/memory_device_tree.h"
#include "fakes/recording_logger.h"

#include <gtest/gtest.h>

namespace quor::lcl {
namespace {

using tp7xx::test::MemoryDeviceTree;
using tp7xx::test::RecordingLogger;
using tp7xx::test::SetupCall;

// Injects one failure at a time into the in-memory device tree and watches how the enumeration
// reacts. Failures in opening or walking a device set, or in reading an interface's detail or a
// device's ID, end it with an exception. Failures while filtering a single device cost only that
// device, and a failed destruction of a set costs nothing but a warning. The recorded log lines
// are compared exactly, so wording, level and number are part of what is checked.
const std::wstring Path = L"\\\\?\\usb#vid_2e7a&pid_0720#errors";

// Every test begins with one supported printer whose USB device is kept in usb, so that a failure
// can be tied to that device or to a child added below it.
class PrintersErrorsTest : public testing::Test {
protected:
    PrintersErrorsTest() { usb = tree.AddUsbPrinter(L"USB\\VID_2E7A&PID_0720\\5&ERR", Path); }

    MemoryDeviceTree tree;
    RecordingLogger log;
    DEVINST usb = 0;
};

TEST_F(PrintersErrorsTest, EachFailureEndsTheEnumerationWithItsErrorAndFreesBothSets)
{
    struct Case {
        const char* what;
        SetupCall call;
        std::uint32_t code;
        // Narrows the failure to one device class. The enumeration opens two sets through the same
        // call, and this tells them apart: the first two rows differ in it.
        std::optional<GUID> classGuid;
        const wchar_t* name;
        const wchar_t* source;
        // Whether the failure also writes an error line; the exception is expected either way.
        bool logged;
    };
    const Case cases[] = {
        {"interface set", SetupCall::GetClassDevs, ERROR_ACCESS_DENIED, UsbPrintInterfaceClass,
         L"Win32Error", L"Printers::GetConnectedPrinters()", true},
        {"printer set", SetupCall::GetClassDevs, ERROR_NOT_ENOUGH_MEMORY, PrinterSetupClass,
         L"Win32Error", L"Printers::GetConnectedPrinters()", true},
        {"interface walk", SetupCall::EnumDeviceInterfaces, ERROR_INVALID_DATA, std::nullopt,
         L"Win32Error", L"EnumDeviceInterfaces", true},
        // The size query alone raises without a line of its own.
        {"detail", SetupCall::GetDeviceInterfaceDetail, ERROR_INVALID_DATA, std::nullopt,
         L"Win32Error", L"EnumDeviceInterfaces", false},
        {"device walk", SetupCall::EnumDeviceInfo, ERROR_INVALID_DATA, std::nullopt, L"Win32Error",
         L"EnumDevices", true},
        {"device ID", SetupCall::GetDeviceId, CR_NO_SUCH_DEVNODE, std::nullopt,
         L"ConfigurationManagerError", L"Printers::GetConnectedPrinters()", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Hides the fixture's tree, so each case has only its own failure injected and its own
        // count of open sets.
        MemoryDeviceTree tree;
        tree.AddUsbPrinter(L"USB\\VID_2E7A&PID_0720\\5&ERR", Path);
        tree.InjectFailure(c.call, c.code, std::nullopt, c.classGuid);
        // The logger, in contrast, is shared by all cases and has to be emptied.
        log.Clear();
        try {
            Printers(tree).GetConnectedPrinters();
            ADD_FAILURE() << "no error raised";
        } catch (const common::Exception& error) {
            EXPECT_EQ(c.name, error.ExceptionName());
            EXPECT_EQ(c.source, error.Source());
            const auto* win32 = dynamic_cast<const common::Win32Error*>(&error);
            const auto* cm = dynamic_cast<const common::ConfigurationManagerError*>(&error);
            // The code sits in a different class for each error family. An exception of neither
            // type yields 0, which matches no row and fails the check.
            EXPECT_EQ(c.code, win32 ? win32->errorCode : cm ? cm->errorCode : 0u);
            // For the device walk this gives "EnumDevices: Win32Error: " followed by the message.
            const std::vector<std::wstring> line{std::wstring(c.source) + L": " + c.name + L": " +
                                                 error.Message()};
            EXPECT_EQ(c.logged ? line : std::vector<std::wstring>{}, log.Errors());
        }
        // Checked after the exception has left the enumeration, when every set it opened must have
        // been destroyed, including one opened before the failing call.
        EXPECT_EQ(0u, tree.OpenSets());
    }
}

TEST_F(PrintersErrorsTest, AFailedDestructionOfASetIsAWarning)
{
    tree.InjectFailure(SetupCall::DestroyDeviceInfoList, ERROR_INVALID_HANDLE);
    // The printer is still returned: a set that cannot be destroyed does not spoil the result.
    EXPECT_EQ(1u, Printers(tree).GetConnectedPrinters().size());
    const auto warnings = log.Warnings();
    const std::wstring destroy =
        L"DeviceInfoSet::~DeviceInfoSet() SetupDiDestroyDeviceInfoList failed: " +
        common::Win32Error::GetWin32ErrorText(ERROR_INVALID_HANDLE);
    // Two warnings, one for the interface set and one for the printer set. Only this text is
    // counted, so other warnings would not disturb the test.
    EXPECT_EQ(2, std::count(warnings.begin(), warnings.end(), destroy));
}

TEST_F(PrintersErrorsTest, AnUnreadableHardwareIdDropsTheDevice)
{
    tree.AddUsbPrinter(L"USB\\VID_2E7A&PID_0707\\5&OK", Path + L"-2");
    // Tied to the fixture's device, so the hardware ID of the second printer stays readable and
    // that printer has to survive.
    tree.InjectFailure(SetupCall::GetDevNodeRegistryProperty, CR_NO_SUCH_VALUE, usb);

    const auto printers = Printers(tree).GetConnectedPrinters();

    ASSERT_EQ(1u, printers.size());
    EXPECT_EQ(Path + L"-2", printers[0].usbPrintDevicePath);
    EXPECT_EQ(std::vector<std::wstring>{L"UsbFilter: CM_Get_DevNode_Registry_Property for '" +
                                        std::to_wstring(usb) + L"' failed: " +
                                        std::to_wstring(CR_NO_SUCH_VALUE)},
              log.Warnings());
}

TEST_F(PrintersErrorsTest, APrinterDeviceWhoseParentCannotBeReadIsNotCounted)
{
    const DEVINST child = tree.AddPrinterDevice(usb, L"USBPRINT\\X\\1");
    tree.InjectFailure(SetupCall::GetParent, CR_INVALID_DEVNODE, child);

    const auto printers = Printers(tree).GetConnectedPrinters();

    // With its only printer device dropped, the printer counts as one without driver.
    ASSERT_EQ(1u, printers.size());
    // The fixed name given to a printer for which no printer device was found.
    EXPECT_EQ(L"QUOR TagPress 360", printers[0].printerName);
    const std::wstring message =
        common::ConfigurationManagerError::GetErrorText(CR_INVALID_DEVNODE);
    // One failure leaves two lines: an error with the exception's name, and a warning that the
    // filter failed.
    EXPECT_EQ(std::vector<std::wstring>{L"ParentFilter: ConfigurationManagerError: " + message},
              log.Errors());
    EXPECT_EQ(std::vector<std::wstring>{L"ParentFilter() failed: " + message}, log.Warnings());
}

// The parents are asked once per call, yet every printer's lookup tells of the device whose
// parent could not be read, as a walk of the whole set for each printer would.
TEST_F(PrintersErrorsTest, AFailedParentQueryIsToldToEveryPrinterThatLooks)
{
    const DEVINST child = tree.AddPrinterDevice(usb, L"USBPRINT\\X\\1");
    // A second printer that has nothing to do with the failing child, but whose search goes over
    // the same printer devices.
    tree.AddUsbPrinter(L"USB\\VID_2E7A&PID_0707\\5&OTHER", Path + L"-2");
    tree.InjectFailure(SetupCall::GetParent, CR_INVALID_DEVNODE, child);

    EXPECT_EQ(2u, Printers(tree).GetConnectedPrinters().size());

    const std::wstring message =
        common::ConfigurationManagerError::GetErrorText(CR_INVALID_DEVNODE);
    const std::wstring error = L"ParentFilter: ConfigurationManagerError: " + message;
    const std::wstring warning = L"ParentFilter() failed: " + message;
    // One pair of lines for each of the two printers.
    EXPECT_EQ((std::vector<std::wstring>{error, error}), log.Errors());
    EXPECT_EQ((std::vector<std::wstring>{warning, warning}), log.Warnings());
    // There is one printer device, so one query; the second printer's lines come from the
    // remembered failure, not from asking again.
    EXPECT_EQ(1, tree.CallCount(SetupCall::GetParent));
}

} // namespace
} // namespace quor::lcl
