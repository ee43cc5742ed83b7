#pragma once
// An in-memory device tree behind the setup interface, for the USB enumeration under Wine (where
// no device is ever present). It keeps the contract written down in lcl/setup_api.h: the same
// results, last errors and CONFIGRET codes as the system, so a test sees what Windows would do.
//
// Nodes have a device instance ID, optional hardware IDs, a setup class, interfaces with their
// device paths, a parent and a presence flag. The root node exists from the start. Failures can
// be injected per call (and per node where the call takes one).
#include "lcl/discovery/setup_api.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tp7xx::test {

enum class SetupCall {
    GetClassDevs,
    EnumDeviceInterfaces,
    GetDeviceInterfaceDetail,
    EnumDeviceInfo,
    DestroyDeviceInfoList,
    GetDevNodeRegistryProperty,
    GetParent,
    GetDeviceId,
};

class MemoryDeviceTree : public quor::lcl::ISetupApi {
public:
    struct Interface {
        GUID interfaceClass;
        std::wstring devicePath;
    };
    struct Node {
        DEVINST parent = 0;
        std::wstring instanceId;
        std::optional<std::vector<std::wstring>> hardwareIds; // none: CR_NO_SUCH_VALUE
        GUID setupClass{};
        std::vector<Interface> interfaces;
        bool present = true;
    };

    MemoryDeviceTree();
    virtual ~MemoryDeviceTree() = default;
    MemoryDeviceTree(const MemoryDeviceTree&) = delete;
    MemoryDeviceTree& operator=(const MemoryDeviceTree&) = delete;

    DEVINST Root() const { return root; }
    DEVINST AddNode(Node node);
    // A USB device node under the root, exposing one USB print interface, hardware IDs as given
    // (the first one is what the enumeration reads).
    DEVINST AddUsbPrinter(const std::wstring& instanceId, std::vector<std::wstring> hardwareIds,
                          const std::wstring& devicePath, bool present = true);
    // The same with the hardware IDs Windows derives from the instance ID's first two parts:
    // "USB\VID_xxxx&PID_yyyy&REV_0100" and "USB\VID_xxxx&PID_yyyy".
    DEVINST AddUsbPrinter(const std::wstring& instanceId, const std::wstring& devicePath);
    // A printer-class device beneath parent.
    DEVINST AddPrinterDevice(DEVINST parent, const std::wstring& instanceId, bool present = true);
    Node& At(DEVINST node) { return nodes.at(node); }

    // Every later call of that kind fails with code (a Win32 error for the SetupDi calls, set as
    // the last error; a CONFIGRET for the CM calls); node narrows it to calls about one node
    // (for GetDeviceInterfaceDetail and EnumDeviceInfo: the node the call would report), and
    // classGuid to GetClassDevs calls for one class.
    void InjectFailure(SetupCall call, std::uint32_t code, std::optional<DEVINST> node = {},
                       std::optional<GUID> classGuid = {});

    int CallCount(SetupCall call) const;
    // Sets made and not yet destroyed.
    std::size_t OpenSets() const { return sets.size(); }

    HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, PCWSTR enumerator, HWND parent,
                                  DWORD flags) override;
    BOOL SetupDiEnumDeviceInterfaces(HDEVINFO set, PSP_DEVINFO_DATA device,
                                     const GUID* interfaceClassGuid, DWORD index,
                                     PSP_DEVICE_INTERFACE_DATA interfaceData) override;
    BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA interfaceData,
                                          PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail,
                                          DWORD detailSize, PDWORD requiredSize,
                                          PSP_DEVINFO_DATA device) override;
    BOOL SetupDiEnumDeviceInfo(HDEVINFO set, DWORD index, PSP_DEVINFO_DATA device) override;
    BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set) override;
    CONFIGRET CM_Get_DevNode_Registry_PropertyW(DEVINST node, ULONG property, PULONG type,
                                                PVOID buffer, PULONG length, ULONG flags) override;
    CONFIGRET CM_Get_Parent(PDEVINST parent, DEVINST node, ULONG flags) override;
    CONFIGRET CM_Get_Device_IDW(DEVINST node, PWSTR buffer, ULONG length, ULONG flags) override;

private:
    struct SetEntry {
        DEVINST node;
        int interfaceIndex; // into the node's interfaces; -1 for a device entry
    };
    struct DeviceSet {
        std::vector<DEVINST> devices;
        std::vector<SetEntry> interfaces;
    };
    struct Failure {
        SetupCall call;
        std::uint32_t code;
        std::optional<DEVINST> node;
        std::optional<GUID> classGuid;
    };

    std::optional<std::uint32_t> InjectedFailure(SetupCall call, std::optional<DEVINST> node,
                                                 const GUID* classGuid = nullptr);
    BOOL FailWith(DWORD error);
    DeviceSet* FindSet(HDEVINFO set);
    bool KnownNode(DEVINST node) const { return nodes.count(node) != 0; }
    void FillDevice(SP_DEVINFO_DATA& device, DEVINST node) const;

    std::map<DEVINST, Node> nodes;
    DEVINST root;
    DEVINST nextNode = 1;
    std::map<HDEVINFO, DeviceSet> sets;
    std::uintptr_t nextSet = 0x1000;
    std::vector<Failure> failures;
    std::map<SetupCall, int> calls;
};

} // namespace tp7xx::test
