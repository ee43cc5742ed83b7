/*
 * Lists the USB printers of supported models by joining two device sets: the present USB print
 * interfaces and the present printer devices. Interfaces that pass UsbFilter go to
 * ConnectedPrinterOf, which looks for the printer devices whose parent node is that USB device and
 * asks the queue table for the name belonging to the one it finds. Both sets stay open for the
 * whole call, as the second is walked again for each USB device kept. A common::Exception inside a
 * filter only drops the device in question, while failures of the set creation and of the walk
 * itself leave GetConnectedPrinters as exceptions.
 */
#include "lcl/printers.h"

#include "lcl/device_info_set.h"
#include "common/log.h"
#include "common/log_and_throw.h"
#include "common/win32_error.h"
#include "lcl/device_enum_info.h"
#include "lcl/printers_hardware_id.h"
#include "lcl/printers_queue_table.h"
#include "lcl/setup_api.h"

#include <algorithm>
#include <cwchar>
#include <optional>

namespace quor::lcl {
namespace {

constexpr const wchar_t* Source = L"Printers::GetConnectedPrinters()";
// Counted in wide characters, the unit CM_Get_Device_IDW expects for its buffer length.
constexpr ULONG DeviceIdLength = 260;
// Also counted in wide characters; the property call wants bytes, so FirstHardwareId multiplies
// it, giving 8192 bytes with the 2-byte wchar_t of Windows.
constexpr std::size_t HardwareIdsLength = 4096;
// What Windows lists for a supported USB printer it never made a printer device for.
constexpr const wchar_t* PrinterWithoutDriverName = L"QUOR TagPress 360";

// Keeps the USB devices whose first hardware ID names a supported model.
class UsbFilter {
public:
    explicit UsbFilter(ISetupApi& setupApi) : setupApi(setupApi) {}

    bool operator()(const DeviceEnumInfo& device) const
    {
        try {
            std::int32_t vid = 0;
            std::int32_t pid = 0;
            ExtractVidAndPidFromHardwareId(FirstHardwareId(device.DeviceInfoData.DevInst), vid,
                                           pid);
            return Printers().IsPrinterSupported(vid, pid);
        } catch (const common::Exception& error) {
            if (device.DeviceInterfaceDetail != nullptr) {
                common::Log::LogWarning(L"UsbFilter() for '%s' failed: %s", device.DevicePath(),
                                        error.Message().c_str());
            } else {
                common::Log::LogWarning(L"UsbFilter() for '%d' failed: %s",
                                        static_cast<int>(device.DeviceInfoData.DevInst),
                                        error.Message().c_str());
            }
            return false;
        }
    }

private:
    // An unreadable property goes on as an empty one: it names no model.
    std::wstring FirstHardwareId(DEVINST node) const
    {
        std::vector<wchar_t> ids(HardwareIdsLength, 0);
        ULONG length = HardwareIdsLength * sizeof(wchar_t);
        const CONFIGRET result = setupApi.CM_Get_DevNode_Registry_PropertyW(
            node, CM_DRP_HARDWAREID, nullptr, ids.data(), &length, 0);
        if (result != CR_SUCCESS) {
            common::Log::LogWarning(
                L"UsbFilter: CM_Get_DevNode_Registry_Property for '%d' failed: %d",
                static_cast<int>(node), static_cast<int>(result));
            // Wipes whatever a failed call may have left, so that the length below comes out as 0.
            std::fill(ids.begin(), ids.end(), L'\0');
        }
        // The property is a list of zero-terminated strings, so stopping at the first zero keeps
        // just the first ID; the bound covers a buffer without a zero.
        return std::wstring(ids.data(), wcsnlen(ids.data(), ids.size()));
    }

    ISetupApi& setupApi;
};

// Keeps the devices whose parent node is the given one.
class ParentFilter {
public:
    ParentFilter(ISetupApi& setupApi, DEVINST parent) : parent(parent), setupApi(setupApi) {}

    bool operator()(const DeviceEnumInfo& device) const
    {
        try {
            DEVINST node = 0;
            common::ConfigurationManagerError::Check(
                setupApi.CM_Get_Parent(&node, device.DeviceInfoData.DevInst, 0), L"ParentFilter");
            return node == parent;
        } catch (const common::Exception& error) {
            if (device.DeviceInterfaceDetail != nullptr) {
                common::Log::LogWarning(L"ParentFilter() for '%s' failed: %s", device.DevicePath(),
                                        error.Message().c_str());
            } else {
                common::Log::LogWarning(L"ParentFilter() failed: %s", error.Message().c_str());
            }
            // An unreadable parent counts as no match. If that was the only printer device beneath
            // the USB printer, ConnectedPrinterOf sees no children and lists the printer under
            // PrinterWithoutDriverName.
            return false;
        }
    }

    DEVINST parent;

private:
    ISetupApi& setupApi;
};

// The walk ends normally at ERROR_NO_MORE_ITEMS; any other failure ends it with an error.
bool MoreItems(BOOL result, const wchar_t* source)
{
    if (result) {
        return true;
    }
    // Read before anything else runs, since a later system call may replace the last error.
    const std::uint32_t error = common::Win32Error::LastError();
    if (error != ERROR_NO_MORE_ITEMS) {
        common::LogAndThrow(common::Win32Error(error, source));
    }
    return false;
}

// Asks twice: the first call has no buffer and only reports the size needed, the second fills the
// detail with the device path. The second call also fills DeviceInfoData, whose DevInst UsbFilter
// and ConnectedPrinterOf use, so this must run before the filter.
void FillInterfaceDetail(ISetupApi& setupApi, HDEVINFO set, DeviceEnumInfo& entry)
{
    DWORD requiredSize = 0;
    if (!setupApi.SetupDiGetDeviceInterfaceDetailW(set, &entry.DeviceInterfaceData, nullptr, 0,
                                                   &requiredSize, nullptr)) {
        const std::uint32_t error = common::Win32Error::LastError();
        if (error != ERROR_INSUFFICIENT_BUFFER) {
            throw common::Win32Error(error, L"EnumDeviceInterfaces");
        }
    }
    // Must come before the second call, which writes up to requiredSize bytes through
    // DeviceInterfaceDetail.
    entry.SetInterfaceDetailSize(static_cast<long>(requiredSize));
    common::Win32Error::Check(setupApi.SetupDiGetDeviceInterfaceDetailW(
                                  set, &entry.DeviceInterfaceData, entry.DeviceInterfaceDetail,
                                  requiredSize, nullptr, &entry.DeviceInfoData),
                              L"EnumDeviceInterfaces");
}

// Walks by index from 0 until the system reports no more items, with a fresh entry for each step
// so that nothing carries over from the one before. An error in the detail of one interface ends
// the whole walk, unlike a rejection by the filter.
template <class Filter>
std::vector<DeviceEnumInfo> EnumDeviceInterfaces(ISetupApi& setupApi, HDEVINFO set,
                                                 const GUID& deviceInterfaceClass, Filter filter)
{
    std::vector<DeviceEnumInfo> found;
    for (DWORD index = 0;; ++index) {
        DeviceEnumInfo entry;
        if (!MoreItems(setupApi.SetupDiEnumDeviceInterfaces(set, nullptr, &deviceInterfaceClass,
                                                            index, &entry.DeviceInterfaceData),
                       L"EnumDeviceInterfaces")) {
            return found;
        }
        FillInterfaceDetail(setupApi, set, entry);
        if (filter(entry)) {
            found.push_back(entry);
        }
    }
}

// deviceClass names the class the set was built for; the walk covers the whole set.
template <class Filter>
std::vector<DeviceEnumInfo> EnumDevices(ISetupApi& setupApi, HDEVINFO set,
                                        const GUID& /*deviceClass*/, Filter filter)
{
    std::vector<DeviceEnumInfo> found;
    for (DWORD index = 0;; ++index) {
        DeviceEnumInfo entry;
        if (!MoreItems(setupApi.SetupDiEnumDeviceInfo(set, index, &entry.DeviceInfoData),
                       L"EnumDevices")) {
            return found;
        }
        // These entries have DeviceInfoData but get no interface detail, so a filter used here
        // must cope without a device path.
        if (filter(entry)) {
            found.push_back(entry);
        }
    }
}

// Serves two lookups: the ID of the USB node yields VID and PID, that of the printer node leads to
// its queue. A failure here is not caught in this code and ends the listing.
std::wstring DeviceInstanceId(ISetupApi& setupApi, DEVINST node)
{
    wchar_t id[DeviceIdLength] = {};
    common::ConfigurationManagerError::Check(
        setupApi.CM_Get_Device_IDW(node, id, DeviceIdLength, 0), Source);
    return std::wstring(id, wcsnlen(id, DeviceIdLength));
}

DeviceInfo ConnectedPrinter(ISetupApi& setupApi, const DeviceEnumInfo& usbDevice,
                            const std::wstring& printerName)
{
    std::int32_t vid = 0;
    std::int32_t pid = 0;
    ExtractVidAndPidFromHardwareId(DeviceInstanceId(setupApi, usbDevice.DeviceInfoData.DevInst),
                                   vid, pid);
    return DeviceInfo(static_cast<QUOR_VID>(vid), static_cast<QUOR_PID>(pid),
                      usbDevice.DevicePath(), printerName);
}

// Throws if the set could not be opened. The handle returned is borrowed; the DeviceInfoSet keeps
// ownership.
HDEVINFO CheckedSet(const common::DeviceInfoSet& set)
{
    common::Win32Error::Check(static_cast<void*>(set), Source);
    return set;
}

// The entry for one supported USB printer, named after the queue of the one printer device
// beneath it; none (with a line saying why) when that queue cannot be told.
std::optional<DeviceInfo> ConnectedPrinterOf(ISetupApi& setupApi, HDEVINFO printerDevices,
                                             const DeviceEnumInfo& usbDevice,
                                             PrintQueueTable& queues)
{
    const auto children = EnumDevices(setupApi, printerDevices, PrinterSetupClass,
                                      ParentFilter(setupApi, usbDevice.DeviceInfoData.DevInst));
    if (children.empty()) {
        common::Log::LogInformation(
            L"Printers::GetConnectedPrinters(): printerDevice lookup failure for usbDevice %s; "
            L"seems like not enumerated as printer or printer driver is not installed",
            usbDevice.DevicePath());
        return ConnectedPrinter(setupApi, usbDevice, PrinterWithoutDriverName);
    }
    // With two or more candidates nothing here tells which queue belongs to this printer, so it is
    // left out rather than listed under a guessed name.
    if (children.size() > 1) {
        common::Log::LogWarning(L"Printers::GetConnectedPrinters(): printerDevice lookup failure "
                                L"for usbDevice %s; expected one printer device but found %i",
                                usbDevice.DevicePath(), static_cast<int>(children.size()));
        return std::nullopt;
    }
    const auto name = queues.GetPrinterNameByDeviceInstanceId(
        DeviceInstanceId(setupApi, children.front().DeviceInfoData.DevInst));
    if (!name.HasValue()) {
        common::Log::LogWarning(
            L"Printers::GetConnectedPrinters(): printerDevice lookup failure for usbDevice %s; "
            L"printer device found but GetPrinterNameByDeviceInstanceId() returned None",
            usbDevice.DevicePath());
        return std::nullopt;
    }
    return ConnectedPrinter(setupApi, usbDevice, name.Value());
}

} // namespace

Printers::Printers() : setupApi(&SystemSetupApi()) {}

Printers::Printers(ISetupApi& setupApi) : setupApi(&setupApi) {}

std::vector<DeviceInfo> Printers::GetConnectedPrinters()
{
    ISetupApi& api = *setupApi;
    // UsbPrintInterfaceClass is an interface class and needs DIGCF_DEVICEINTERFACE;
    // PrinterSetupClass below is a setup class and goes without it. DIGCF_PRESENT leaves out
    // devices that are known to the system but not attached.
    const common::DeviceInfoSet usbInterfaces(
        api.SetupDiGetClassDevsW(&UsbPrintInterfaceClass, nullptr, nullptr,
                                 DIGCF_PRESENT | DIGCF_DEVICEINTERFACE),
        api);
    CheckedSet(usbInterfaces);
    const common::DeviceInfoSet printerDevices(
        api.SetupDiGetClassDevsW(&PrinterSetupClass, nullptr, nullptr, DIGCF_PRESENT), api);
    CheckedSet(printerDevices);

    PrintQueueTable queues;
    std::vector<DeviceInfo> connected;
    for (const auto& usbDevice :
         EnumDeviceInterfaces(api, usbInterfaces, UsbPrintInterfaceClass, UsbFilter(api))) {
        // An empty result skips this printer, and the loop goes on with the next.
        if (auto printer = ConnectedPrinterOf(api, printerDevices, usbDevice, queues)) {
            connected.push_back(std::move(*printer));
        }
    }
    return connected;
}

} // namespace quor::lcl
