// The stand-in keeps the setup interface's contract: the enumeration's tests only mean something
// if it answers the way Windows does.
#include "fakes/memory_device_tree.h"

#include <gtest/gtest.h>

#include <vector>

namespace tp7xx::test {
namespace {

using quor::lcl::PrinterSetupClass;
using quor::lcl::UsbPrintInterfaceClass;

// Drives the in-memory device tree through the calls the enumeration makes and checks return
// values, error codes and buffer sizes. Each test starts from one USB printer with two printer
// devices below it, the second added as not present. The setup calls follow the Windows order:
// open a set, walk it by index until ERROR_NO_MORE_ITEMS, ask for details in two steps, destroy
// the set. The Configuration Manager calls take device instances directly and return their code
// instead of setting the last error.
class MemoryDeviceTreeTest : public testing::Test {
protected:
    MemoryDeviceTreeTest()
    {
        usb = tree.AddUsbPrinter(L"USB\\VID_2E7A&PID_0720\\5&1", L"\\\\?\\usb#p");
        printer = tree.AddPrinterDevice(usb, L"USBPRINT\\P\\1");
        tree.AddPrinterDevice(usb, L"USBPRINT\\GONE\\1", false);
    }

    MemoryDeviceTree tree;
    DEVINST usb = 0;
    DEVINST printer = 0;
};

TEST_F(MemoryDeviceTreeTest, InterfaceWalkAndDetailAnswerLikeTheSystem)
{
    HDEVINFO set = tree.SetupDiGetClassDevsW(&UsbPrintInterfaceClass, nullptr, nullptr,
                                             DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    ASSERT_NE(INVALID_HANDLE_VALUE, set);
    SP_DEVICE_INTERFACE_DATA data{};
    // cbSize is still 0 here, and the call has to refuse a record whose size the caller has not
    // filled in.
    EXPECT_FALSE(tree.SetupDiEnumDeviceInterfaces(set, nullptr, &UsbPrintInterfaceClass, 0, &data));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_USER_BUFFER), GetLastError());
    data.cbSize = sizeof data;
    ASSERT_TRUE(tree.SetupDiEnumDeviceInterfaces(set, nullptr, &UsbPrintInterfaceClass, 0, &data));
    // The fixture adds a single interface, so index 1 is already past the end.
    EXPECT_FALSE(tree.SetupDiEnumDeviceInterfaces(set, nullptr, &UsbPrintInterfaceClass, 1, &data));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NO_MORE_ITEMS), GetLastError());

    DWORD required = 0;
    // First step of the two-step protocol: with no buffer the call fails, yet reports the size
    // needed.
    EXPECT_FALSE(tree.SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &required, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    // The 4 bytes of cbSize plus 9 characters and the terminator at 2 bytes each: 4 + 20 = 24.
    EXPECT_EQ(4u + sizeof(L"\\\\?\\usb#p"), required);

    std::vector<BYTE> buffer(required);
    auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(buffer.data());
    // cbSize holds the size of the fixed structure, not of the buffer, which is passed separately.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    // Two bytes less is one wide character short, so the terminator would not fit: 22 instead of
    // 24.
    EXPECT_FALSE(
        tree.SetupDiGetDeviceInterfaceDetailW(set, &data, detail, required - 2, nullptr, &device));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    ASSERT_TRUE(
        tree.SetupDiGetDeviceInterfaceDetailW(set, &data, detail, required, nullptr, &device));
    EXPECT_STREQ(L"\\\\?\\usb#p", detail->DevicePath);
    EXPECT_EQ(usb, device.DevInst);

    EXPECT_TRUE(tree.SetupDiDestroyDeviceInfoList(set));
    // The first call released the set, so the same handle is no longer valid.
    EXPECT_FALSE(tree.SetupDiDestroyDeviceInfoList(set));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
}

TEST_F(MemoryDeviceTreeTest, DevicesOfAClassArePresentOnesUnlessAskedForAll)
{
    // Without DIGCF_PRESENT the device added as not present is counted too, hence 2 instead of 1.
    for (const auto& [flags, expected] :
         {std::pair<DWORD, DWORD>{DIGCF_PRESENT, 1}, std::pair<DWORD, DWORD>{0, 2}}) {
        SCOPED_TRACE(flags);
        HDEVINFO set = tree.SetupDiGetClassDevsW(&PrinterSetupClass, nullptr, nullptr, flags);
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof device;
        DWORD count = 0;
        // count doubles as the index of the next device, so it ends as the number found. The error
        // is read right after the loop, before another call can replace it.
        while (tree.SetupDiEnumDeviceInfo(set, count, &device)) {
            ++count;
        }
        EXPECT_EQ(static_cast<DWORD>(ERROR_NO_MORE_ITEMS), GetLastError());
        EXPECT_EQ(expected, count);
        tree.SetupDiDestroyDeviceInfoList(set);
    }
    EXPECT_EQ(0u, tree.OpenSets());
}

TEST_F(MemoryDeviceTreeTest, ConfigurationManagerCallsAnswerWithTheirCodes)
{
    DEVINST parent = 0;
    EXPECT_EQ(CR_SUCCESS, tree.CM_Get_Parent(&parent, printer, 0));
    EXPECT_EQ(usb, parent);
    // The root is a known device without a parent, while 999 is no device at all; the two get
    // different codes.
    EXPECT_EQ(CR_NO_SUCH_DEVNODE, tree.CM_Get_Parent(&parent, tree.Root(), 0));
    EXPECT_EQ(CR_INVALID_DEVNODE, tree.CM_Get_Parent(&parent, 999, 0));
    EXPECT_EQ(CR_INVALID_FLAG, tree.CM_Get_Parent(&parent, printer, 1));

    wchar_t id[8] = {};
    // The ID has 12 characters and needs 13 with its terminator: 8 is too few, 14 is enough. This
    // length counts characters, unlike the property length below, which counts bytes.
    EXPECT_EQ(CR_BUFFER_SMALL, tree.CM_Get_Device_IDW(printer, id, 8, 0));
    wchar_t fits[14] = {};
    EXPECT_EQ(CR_SUCCESS, tree.CM_Get_Device_IDW(printer, fits, 14, 0));
    EXPECT_STREQ(L"USBPRINT\\P\\1", fits);

    wchar_t ids[64] = {};
    ULONG length = 4;
    EXPECT_EQ(CR_BUFFER_SMALL, tree.CM_Get_DevNode_Registry_PropertyW(usb, CM_DRP_HARDWAREID,
                                                                      nullptr, ids, &length, 0));
    const std::wstring expected = L"USB\\VID_2E7A&PID_0720&REV_0100";
    // Two strings, each with a terminator, and one more to close the list: (30 + 1 + 21 + 1 + 1) *
    // 2 = 108 bytes.
    EXPECT_EQ((expected.size() + 1 + 21 + 1 + 1) * sizeof(wchar_t), length);
    // The failed call overwrote length with the size needed, so it is set back to the real
    // capacity.
    length = sizeof ids;
    ULONG type = 0;
    EXPECT_EQ(CR_SUCCESS, tree.CM_Get_DevNode_Registry_PropertyW(usb, CM_DRP_HARDWAREID, &type, ids,
                                                                 &length, 0));
    EXPECT_EQ(static_cast<ULONG>(REG_MULTI_SZ), type);
    // The comparison stops at the first terminator and so sees the first string alone; the second
    // starts one character after it.
    EXPECT_EQ(expected, ids);
    EXPECT_STREQ(L"USB\\VID_2E7A&PID_0720", ids + expected.size() + 1);
    EXPECT_EQ(CR_NO_SUCH_VALUE, tree.CM_Get_DevNode_Registry_PropertyW(
                                    tree.Root(), CM_DRP_HARDWAREID, nullptr, ids, &length, 0));
}

} // namespace
} // namespace tp7xx::test
