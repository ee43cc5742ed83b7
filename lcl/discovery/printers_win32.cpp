#include "lcl/discovery/printers.h"

#include "lcl/discovery/device_info_set.h"
#include "common/log.h"
#include "common/log_and_throw.h"
#include "common/win32_error.h"
#include "lcl/discovery/device_enum_info.h"
#include "lcl/discovery/printers_hardware_id.h"
#include "lcl/discovery/printers_queue_table.h"
#include "lcl/discovery/setup_api.h"

#include <algorithm>
#include <cwchar>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quor::lcl {
namespace {

constexpr const wchar_t* Source = L"Printers::GetConnectedPrinters()";
constexpr ULONG DeviceIdLength = 260;
constexpr std::size_t HardwareIdsLength = 4096;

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
            std::fill(ids.begin(), ids.end(), L'\0');
        }
        return std::wstring(ids.data(), wcsnlen(ids.data(), ids.size()));
    }

    ISetupApi& setupApi;
};

// What CM_Get_Parent answered for one device.
struct ParentAnswer {
    CONFIGRET result;
    DEVINST parent;
};

// Keeps the devices whose parent node is the given one, from what CM_Get_Parent answered for
// each: a failed query raises and logs a ConfigurationManagerError, told here as a warning.
class ParentFilter {
public:
    explicit ParentFilter(DEVINST parent) : parent(parent) {}

    bool operator()(const DeviceEnumInfo& device, const ParentAnswer& answer) const
    {
        try {
            common::ConfigurationManagerError::Check(answer.result, L"ParentFilter");
            return answer.parent == parent;
        } catch (const common::Exception& error) {
            if (device.DeviceInterfaceDetail != nullptr) {
                common::Log::LogWarning(L"ParentFilter() for '%s' failed: %s", device.DevicePath(),
                                        error.Message().c_str());
            } else {
                common::Log::LogWarning(L"ParentFilter() failed: %s", error.Message().c_str());
            }
            return false;
        }
    }

    DEVINST parent;
};

// The walk ends normally at ERROR_NO_MORE_ITEMS; any other failure ends it with an error.
bool MoreItems(BOOL result, const wchar_t* source)
{
    if (result) {
        return true;
    }
    const std::uint32_t error = common::Win32Error::LastError();
    if (error != ERROR_NO_MORE_ITEMS) {
        common::LogAndThrow(common::Win32Error(error, source));
    }
    return false;
}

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
    entry.SetInterfaceDetailSize(static_cast<long>(requiredSize));
    common::Win32Error::Check(setupApi.SetupDiGetDeviceInterfaceDetailW(
                                  set, &entry.DeviceInterfaceData, entry.DeviceInterfaceDetail,
                                  requiredSize, nullptr, &entry.DeviceInfoData),
                              L"EnumDeviceInterfaces");
}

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
        if (filter(entry)) {
            found.push_back(entry);
        }
    }
}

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

HDEVINFO CheckedSet(const common::DeviceInfoSet& set)
{
    common::Win32Error::Check(static_cast<void*>(set), Source);
    return set;
}

// The printer devices of one call with the parent of each, asked once: a printer's children are
// then looked up rather than found by walking the whole set again for each printer. A device
// whose parent cannot be read is no printer's child; its failure is logged again for every
// printer that looks, just as each printer's own walk of the set would log it.
class PrinterDevices {
public:
    PrinterDevices(ISetupApi& setupApi, HDEVINFO set)
    {
        // The walk keeps nothing itself: the parents are asked as it goes.
        EnumDevices(setupApi, set, PrinterSetupClass, [&](const DeviceEnumInfo& device) {
            ParentAnswer answer{CR_SUCCESS, 0};
            answer.result =
                setupApi.CM_Get_Parent(&answer.parent, device.DeviceInfoData.DevInst, 0);
            if (answer.result == CR_SUCCESS) {
                childrenOf[answer.parent].push_back(device);
            } else {
                failed.push_back({device, answer});
            }
            return false;
        });
    }

    // The printer devices beneath usbDevice, in the set's order.
    std::vector<DeviceEnumInfo> ChildrenOf(DEVINST usbDevice) const
    {
        const ParentFilter filter(usbDevice);
        for (const auto& [device, answer] : failed) {
            filter(device, answer);
        }
        const auto children = childrenOf.find(usbDevice);
        return children != childrenOf.end() ? children->second : std::vector<DeviceEnumInfo>();
    }

private:
    std::unordered_map<DEVINST, std::vector<DeviceEnumInfo>> childrenOf;
    std::vector<std::pair<DeviceEnumInfo, ParentAnswer>> failed; // in the set's order
};

// The entry for one supported USB printer, named after the queue of the one printer device
// beneath it; none (with a line saying why) when that queue cannot be told.
std::optional<DeviceInfo> ConnectedPrinterOf(ISetupApi& setupApi, const PrinterDevices& printers,
                                             const DeviceEnumInfo& usbDevice,
                                             PrintQueueTable& queues)
{
    const auto children = printers.ChildrenOf(usbDevice.DeviceInfoData.DevInst);
    if (children.empty()) {
        common::Log::LogInformation(
            L"Printers::GetConnectedPrinters(): printerDevice lookup failure for usbDevice %s; "
            L"seems like not enumerated as printer or printer driver is not installed",
            usbDevice.DevicePath());
        return ConnectedPrinter(setupApi, usbDevice, PrinterWithoutQueueName);
    }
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
    const common::DeviceInfoSet usbInterfaces(
        api.SetupDiGetClassDevsW(&UsbPrintInterfaceClass, nullptr, nullptr,
                                 DIGCF_PRESENT | DIGCF_DEVICEINTERFACE),
        api);
    CheckedSet(usbInterfaces);
    const common::DeviceInfoSet printerDevices(
        api.SetupDiGetClassDevsW(&PrinterSetupClass, nullptr, nullptr, DIGCF_PRESENT), api);
    CheckedSet(printerDevices);

    PrintQueueTable queues;
    std::optional<PrinterDevices> printers; // walked once, when the first printer needs it
    std::vector<DeviceInfo> connected;
    for (const auto& usbDevice :
         EnumDeviceInterfaces(api, usbInterfaces, UsbPrintInterfaceClass, UsbFilter(api))) {
        if (!printers) {
            printers.emplace(api, printerDevices);
        }
        if (auto printer = ConnectedPrinterOf(api, *printers, usbDevice, queues)) {
            connected.push_back(std::move(*printer));
        }
    }
    return connected;
}

} // namespace quor::lcl
