/*
 * Answers the SetupDi and CM calls from a map of nodes. Every call passes InjectedFailure, which
 * counts it and may end it with a chosen code, before it can fail on its arguments.
 * SetupDiGetClassDevsW stores a snapshot of the matching nodes and interfaces behind a handle; the
 * enumeration calls walk that snapshot by index until SetupDiDestroyDeviceInfoList drops it. The
 * CM calls need no set and work on node numbers. SetupDi failures go through the last error, CM
 * failures through the return value.
 */
#include "fakes/memory_device_tree.h"

#include <algorithm>
#include <cstring>

namespace tp7xx::test {
namespace {

// A GUID has no padding, so comparing its 16 bytes compares its value.
bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

// Any bit outside these makes SetupDiGetClassDevsW fail with ERROR_INVALID_FLAGS.
constexpr DWORD KnownFlags =
    DIGCF_DEFAULT | DIGCF_PRESENT | DIGCF_ALLCLASSES | DIGCF_PROFILE | DIGCF_DEVICEINTERFACE;

// The first two parts of an instance ID: USB\VID_xxxx&PID_yyyy.
std::wstring DeviceIdPart(const std::wstring& instanceId)
{
    // Cuts at the last backslash: USB\VID_1234&PID_5678\0001 gives USB\VID_1234&PID_5678. Without
    // a backslash the whole text comes back.
    return instanceId.substr(0, instanceId.rfind(L'\\'));
}

} // namespace

MemoryDeviceTree::MemoryDeviceTree()
{
    Node rootNode;
    rootNode.instanceId = L"HTREE\\ROOT\\0";
    // Assigned in the body because root is declared before nextNode, which has its starting value
    // only by now. The root becomes node 1, so the parent value 0 names no node.
    root = AddNode(rootNode);
}

// Numbers rise and are not reused, and the map is ordered by them, so sets list nodes in the order
// they were added. The parent is not checked here.
DEVINST MemoryDeviceTree::AddNode(Node node)
{
    const DEVINST id = nextNode++;
    nodes.emplace(id, std::move(node));
    return id;
}

DEVINST MemoryDeviceTree::AddUsbPrinter(const std::wstring& instanceId,
                                        std::vector<std::wstring> hardwareIds,
                                        const std::wstring& devicePath, bool present)
{
    Node node;
    node.parent = root;
    node.instanceId = instanceId;
    node.hardwareIds = std::move(hardwareIds);
    // The setup class keeps its default, so this node is found through its interface and not by
    // the printer setup class.
    node.interfaces.push_back({quor::lcl::UsbPrintInterfaceClass, devicePath});
    node.present = present;
    return AddNode(std::move(node));
}

DEVINST MemoryDeviceTree::AddUsbPrinter(const std::wstring& instanceId,
                                        const std::wstring& devicePath)
{
    const std::wstring deviceId = DeviceIdPart(instanceId);
    return AddUsbPrinter(instanceId, {deviceId + L"&REV_0100", deviceId}, devicePath);
}

DEVINST MemoryDeviceTree::AddPrinterDevice(DEVINST parent, const std::wstring& instanceId,
                                           bool present)
{
    // Has no interface, so a search for an interface class passes it by; it is found by its setup
    // class or among all classes.
    Node node;
    node.parent = parent;
    node.instanceId = instanceId;
    node.hardwareIds = std::vector<std::wstring>{L"USBPRINT\\QUORTagPress"};
    node.setupClass = quor::lcl::PrinterSetupClass;
    node.present = present;
    return AddNode(std::move(node));
}

void MemoryDeviceTree::InjectFailure(SetupCall call, std::uint32_t code,
                                     std::optional<DEVINST> node, std::optional<GUID> classGuid)
{
    // Stays in force for the life of the tree; where several failures match a call, the one
    // injected first wins.
    failures.push_back({call, code, node, classGuid});
}

int MemoryDeviceTree::CallCount(SetupCall call) const
{
    const auto found = calls.find(call);
    return found != calls.end() ? found->second : 0;
}

std::optional<std::uint32_t> MemoryDeviceTree::InjectedFailure(SetupCall call,
                                                               std::optional<DEVINST> node,
                                                               const GUID* classGuid)
{
    // Counted before the failures are looked at, so CallCount includes calls that are made to
    // fail.
    ++calls[call];
    for (const auto& failure : failures) {
        if (failure.call != call) {
            continue;
        }
        // A failure tied to a node does not match a call that reports no node, since an empty
        // optional differs from any number.
        if (failure.node && failure.node != node) {
            continue;
        }
        if (failure.classGuid &&
            (classGuid == nullptr || !SameGuid(*failure.classGuid, *classGuid))) {
            continue;
        }
        return failure.code;
    }
    return std::nullopt;
}

BOOL MemoryDeviceTree::FailWith(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

MemoryDeviceTree::DeviceSet* MemoryDeviceTree::FindSet(HDEVINFO set)
{
    const auto found = sets.find(set);
    // The pointer stays good while other sets come and go, because map entries do not move.
    return found != sets.end() ? &found->second : nullptr;
}

void MemoryDeviceTree::FillDevice(SP_DEVINFO_DATA& device, DEVINST node) const
{
    // cbSize is left as the caller set it; the callers here have checked it. The lookup cannot
    // miss, as nodes are never removed.
    device.ClassGuid = nodes.at(node).setupClass;
    device.DevInst = node;
    device.Reserved = 0;
}

HDEVINFO MemoryDeviceTree::SetupDiGetClassDevsW(const GUID* classGuid, PCWSTR, HWND, DWORD flags)
{
    if (const auto code = InjectedFailure(SetupCall::GetClassDevs, std::nullopt, classGuid)) {
        SetLastError(*code);
        return INVALID_HANDLE_VALUE;
    }
    if ((flags & ~KnownFlags) != 0) {
        SetLastError(ERROR_INVALID_FLAGS);
        return INVALID_HANDLE_VALUE;
    }
    const bool allClasses = (flags & DIGCF_ALLCLASSES) != 0;
    // Past this point a null class GUID implies all classes, which the comparisons below rely on.
    if (classGuid == nullptr && !allClasses) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const bool interfaces = (flags & DIGCF_DEVICEINTERFACE) != 0;
    const bool presentOnly = (flags & DIGCF_PRESENT) != 0;
    DeviceSet set;
    for (const auto& [id, node] : nodes) {
        if (presentOnly && !node.present) {
            continue;
        }
        // With DIGCF_DEVICEINTERFACE the GUID names an interface class, without it a setup class.
        // A node with two matching interfaces yields two interface entries but joins the devices
        // once. With all classes, a node joins even if it has no interface.
        bool member = allClasses;
        for (std::size_t i = 0; interfaces && i < node.interfaces.size(); ++i) {
            if (allClasses || SameGuid(node.interfaces[i].interfaceClass, *classGuid)) {
                set.interfaces.push_back({id, static_cast<int>(i)});
                member = true;
            }
        }
        if (!interfaces && !allClasses) {
            member = SameGuid(node.setupClass, *classGuid);
        }
        if (member) {
            set.devices.push_back(id);
        }
    }
    // Handles are not reused, so one that was destroyed stays invalid instead of reaching a later
    // set.
    const auto handle = reinterpret_cast<HDEVINFO>(nextSet++);
    sets.emplace(handle, std::move(set));
    return handle;
}

BOOL MemoryDeviceTree::SetupDiEnumDeviceInterfaces(HDEVINFO set, PSP_DEVINFO_DATA device,
                                                   const GUID* interfaceClassGuid, DWORD index,
                                                   PSP_DEVICE_INTERFACE_DATA interfaceData)
{
    if (const auto code = InjectedFailure(SetupCall::EnumDeviceInterfaces, std::nullopt)) {
        return FailWith(*code);
    }
    DeviceSet* members = FindSet(set);
    if (members == nullptr) {
        return FailWith(ERROR_INVALID_HANDLE);
    }
    // The caller must fill in cbSize beforehand, as the Windows call demands.
    if (interfaceData == nullptr || interfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA) ||
        (device != nullptr && device->cbSize != sizeof(SP_DEVINFO_DATA))) {
        return FailWith(ERROR_INVALID_USER_BUFFER);
    }
    if (interfaceClassGuid == nullptr) {
        return FailWith(ERROR_INVALID_PARAMETER);
    }
    DWORD seen = 0;
    for (std::size_t i = 0; i < members->interfaces.size(); ++i) {
        const SetEntry& entry = members->interfaces[i];
        const Interface& candidate = nodes.at(entry.node).interfaces[entry.interfaceIndex];
        if (!SameGuid(candidate.interfaceClass, *interfaceClassGuid) ||
            (device != nullptr && device->DevInst != entry.node)) {
            continue;
        }
        // The index counts matching entries only. If the set holds interfaces of classes A, B and
        // A, index 1 for class A finds the third entry and stores 3 in Reserved.
        if (seen++ == index) {
            interfaceData->InterfaceClassGuid = candidate.interfaceClass;
            interfaceData->Flags = SPINT_ACTIVE;
            interfaceData->Reserved = i + 1; // which entry of the set, as the system keeps it
            return TRUE;
        }
    }
    return FailWith(ERROR_NO_MORE_ITEMS);
}

BOOL MemoryDeviceTree::SetupDiGetDeviceInterfaceDetailW(HDEVINFO set,
                                                        PSP_DEVICE_INTERFACE_DATA interfaceData,
                                                        PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail,
                                                        DWORD detailSize, PDWORD requiredSize,
                                                        PSP_DEVINFO_DATA device)
{
    DeviceSet* members = FindSet(set);
    // Reserved is the entry number left by SetupDiEnumDeviceInterfaces, counted from 1, so a
    // zeroed structure is refused instead of being taken for the first entry.
    const bool knownInterface = members != nullptr && interfaceData != nullptr &&
                                interfaceData->Reserved >= 1 &&
                                interfaceData->Reserved <= members->interfaces.size();
    const SetEntry* entry =
        knownInterface ? &members->interfaces[interfaceData->Reserved - 1] : nullptr;
    // The entry is looked up first so that a failure can be tied to its node. With no valid entry,
    // only failures without a node match.
    if (const auto code =
            InjectedFailure(SetupCall::GetDeviceInterfaceDetail,
                            entry ? std::optional<DEVINST>(entry->node) : std::nullopt)) {
        return FailWith(*code);
    }
    if (members == nullptr) {
        return FailWith(ERROR_INVALID_HANDLE);
    }
    if (entry == nullptr) {
        return FailWith(ERROR_INVALID_PARAMETER);
    }
    // A null detail goes with size 0, which asks for the size; one without the other is refused.
    if ((detail == nullptr) != (detailSize == 0) ||
        (detail != nullptr && detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) ||
        (device != nullptr && device->cbSize != sizeof(SP_DEVINFO_DATA))) {
        return FailWith(ERROR_INVALID_USER_BUFFER);
    }
    const std::wstring& path = nodes.at(entry->node).interfaces[entry->interfaceIndex].devicePath;
    // A path of 10 characters needs 4 bytes up to DevicePath and 11 times 2 for the text and its
    // terminator, 26 in all.
    const DWORD needed =
        static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) +
                           (path.size() + 1) * sizeof(wchar_t));
    if (requiredSize != nullptr) {
        *requiredSize = needed;
    }
    // Comes after requiredSize is written, so the caller can allocate and call again. A size query
    // always ends here, which keeps the null detail from the copy below.
    if (detailSize < needed) {
        return FailWith(ERROR_INSUFFICIENT_BUFFER);
    }
    std::copy(path.begin(), path.end(), detail->DevicePath);
    detail->DevicePath[path.size()] = L'\0';
    if (device != nullptr) {
        FillDevice(*device, entry->node);
    }
    return TRUE;
}

BOOL MemoryDeviceTree::SetupDiEnumDeviceInfo(HDEVINFO set, DWORD index, PSP_DEVINFO_DATA device)
{
    DeviceSet* members = FindSet(set);
    // Resolved ahead of the checks so that an injected failure can be tied to the node at this
    // index.
    const std::optional<DEVINST> node = members != nullptr && index < members->devices.size()
                                            ? std::optional<DEVINST>(members->devices[index])
                                            : std::nullopt;
    if (const auto code = InjectedFailure(SetupCall::EnumDeviceInfo, node)) {
        return FailWith(*code);
    }
    if (members == nullptr) {
        return FailWith(ERROR_INVALID_HANDLE);
    }
    if (device == nullptr || device->cbSize != sizeof(SP_DEVINFO_DATA)) {
        return FailWith(ERROR_INVALID_USER_BUFFER);
    }
    // An index past the end gives the error on which an enumeration loop stops.
    if (!node) {
        return FailWith(ERROR_NO_MORE_ITEMS);
    }
    FillDevice(*device, *node);
    return TRUE;
}

BOOL MemoryDeviceTree::SetupDiDestroyDeviceInfoList(HDEVINFO set)
{
    if (const auto code = InjectedFailure(SetupCall::DestroyDeviceInfoList, std::nullopt)) {
        // The set goes even when the call is made to fail, so OpenSets does not count it as left
        // open.
        sets.erase(set);
        return FailWith(*code);
    }
    if (sets.erase(set) == 0) {
        return FailWith(ERROR_INVALID_HANDLE);
    }
    return TRUE;
}

CONFIGRET MemoryDeviceTree::CM_Get_DevNode_Registry_PropertyW(DEVINST node, ULONG property,
                                                              PULONG type, PVOID buffer,
                                                              PULONG length, ULONG flags)
{
    if (const auto code = InjectedFailure(SetupCall::GetDevNodeRegistryProperty, node)) {
        return *code;
    }
    // A null buffer is accepted with length 0, as a query for the size.
    if (length == nullptr || (buffer == nullptr && *length != 0)) {
        return CR_INVALID_POINTER;
    }
    if (flags != 0) {
        return CR_INVALID_FLAG;
    }
    if (!KnownNode(node)) {
        return CR_INVALID_DEVNODE;
    }
    const auto& ids = nodes.at(node).hardwareIds;
    // Hardware IDs are the one property kept; any other reads as absent, like a node without IDs.
    if (property != CM_DRP_HARDWAREID || !ids) {
        return CR_NO_SUCH_VALUE;
    }
    std::wstring multiString;
    for (const auto& id : *ids) {
        multiString += id;
        multiString.push_back(L'\0');
    }
    // The list ends with an extra terminator: "AB" and "C" take 3 + 2 + 1 characters, 12 bytes.
    multiString.push_back(L'\0');
    const ULONG needed = static_cast<ULONG>(multiString.size() * sizeof(wchar_t));
    // Lengths are in bytes here. Nothing is copied when the buffer is short, and a size query ends
    // here because at least the final terminator is needed.
    if (*length < needed) {
        *length = needed;
        return CR_BUFFER_SMALL;
    }
    std::memcpy(buffer, multiString.data(), needed);
    *length = needed;
    if (type != nullptr) {
        *type = REG_MULTI_SZ;
    }
    return CR_SUCCESS;
}

CONFIGRET MemoryDeviceTree::CM_Get_Parent(PDEVINST parent, DEVINST node, ULONG flags)
{
    if (const auto code = InjectedFailure(SetupCall::GetParent, node)) {
        return *code;
    }
    if (parent == nullptr) {
        return CR_INVALID_POINTER;
    }
    if (flags != 0) {
        return CR_INVALID_FLAG;
    }
    if (!KnownNode(node)) {
        return CR_INVALID_DEVNODE;
    }
    // The root is a known node without a parent, so a walk upwards ends with this code.
    if (node == root) {
        return CR_NO_SUCH_DEVNODE;
    }
    *parent = nodes.at(node).parent;
    return CR_SUCCESS;
}

CONFIGRET MemoryDeviceTree::CM_Get_Device_IDW(DEVINST node, PWSTR buffer, ULONG length, ULONG flags)
{
    if (const auto code = InjectedFailure(SetupCall::GetDeviceId, node)) {
        return *code;
    }
    if (buffer == nullptr) {
        return CR_INVALID_POINTER;
    }
    if (flags != 0) {
        return CR_INVALID_FLAG;
    }
    if (!KnownNode(node)) {
        return CR_INVALID_DEVNODE;
    }
    const std::wstring& id = nodes.at(node).instanceId;
    // Length is in characters. A short buffer still receives what fits, without a terminator: an
    // ID of 20 characters needs 21, so a length of 20 gets all its characters and CR_BUFFER_SMALL.
    const std::size_t copied = std::min<std::size_t>(id.size(), length);
    std::copy_n(id.begin(), copied, buffer);
    if (id.size() + 1 > length) {
        return CR_BUFFER_SMALL;
    }
    buffer[id.size()] = L'\0';
    return CR_SUCCESS;
}

} // namespace tp7xx::test
