#pragma once
// The calls of the Windows setup interface and the Configuration Manager that the USB
// enumeration makes, one to one: same arguments, same results, the same last error. Printers
// asks whatever ISetupApi it is handed, so that a test can lay out a device tree of its own;
// SystemSetupApi() forwards to Windows. Windows sources only (it speaks the Windows types).
//
// Contract, as the system calls keep it and as every implementation must:
//
// SetupDiGetClassDevsW(classGuid, enumerator, parent, flags)
//   Builds a new device information set and returns its handle. With DIGCF_DEVICEINTERFACE,
//   classGuid is an interface class and the set holds every device that exposes an interface of
//   it; without, classGuid is a setup class and the set holds the devices of that class.
//   DIGCF_PRESENT keeps only the devices that are present now. enumerator and parent narrow
//   nothing here when null. A set is destroyed with SetupDiDestroyDeviceInfoList.
//   Failure: INVALID_HANDLE_VALUE, last error set (ERROR_INVALID_PARAMETER for a null class
//   without DIGCF_ALLCLASSES, ERROR_INVALID_FLAGS for unknown flags, or the system's reason).
//
// SetupDiEnumDeviceInterfaces(set, device, interfaceClassGuid, index, interfaceData)
//   Fills interfaceData with the index-th interface of the class in the set (of the one device
//   when device is not null); interfaceData->cbSize must be sizeof(SP_DEVICE_INTERFACE_DATA).
//   Failure: FALSE with last error ERROR_NO_MORE_ITEMS past the last interface (the normal end
//   of a walk), ERROR_INVALID_HANDLE for an unknown set, ERROR_INVALID_USER_BUFFER for a wrong
//   cbSize or a null interfaceData.
//
// SetupDiGetDeviceInterfaceDetailW(set, interfaceData, detail, detailSize, requiredSize, device)
//   With detail null and detailSize 0: FALSE, last error ERROR_INSUFFICIENT_BUFFER, and
//   *requiredSize (when not null) set to the bytes the detail needs: the fixed part plus the
//   device path with its terminator. With a detail of at least that size whose cbSize is
//   sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W): TRUE, DevicePath filled and terminated,
//   *requiredSize set when not null, and device (when not null; its cbSize must be
//   sizeof(SP_DEVINFO_DATA)) filled with the device that exposes the interface.
//   Other failures: FALSE with ERROR_INSUFFICIENT_BUFFER (detail too small, *requiredSize set),
//   ERROR_INVALID_USER_BUFFER (a wrong cbSize of detail or device, or a detail with size 0, or
//   size without detail), ERROR_INVALID_HANDLE (unknown set), ERROR_INVALID_PARAMETER
//   (interfaceData null or not of this set).
//
// SetupDiEnumDeviceInfo(set, index, device)
//   Fills device (cbSize must be sizeof(SP_DEVINFO_DATA)) with the index-th device of the set:
//   its setup class and its device node (DevInst).
//   Failure: FALSE with ERROR_NO_MORE_ITEMS past the last device, ERROR_INVALID_HANDLE for an
//   unknown set, ERROR_INVALID_USER_BUFFER for a wrong cbSize or a null device.
//
// SetupDiDestroyDeviceInfoList(set)
//   Destroys the set: TRUE. Failure: FALSE with ERROR_INVALID_HANDLE for an unknown set.
//
// The CM_* calls set no last error: they answer with a CONFIGRET.
//
// CM_Get_DevNode_Registry_PropertyW(node, property, type, buffer, length, flags)
//   For CM_DRP_HARDWAREID copies the node's hardware IDs as a multi-string (each ID terminated,
//   one more terminator at the end) into buffer, sets *length to the bytes copied and *type
//   (when not null) to REG_MULTI_SZ: CR_SUCCESS. *length holds the buffer's size in bytes on
//   entry. Failures: CR_INVALID_POINTER (length null, or buffer null with *length not 0),
//   CR_INVALID_FLAG (flags not 0), CR_INVALID_DEVNODE (unknown node), CR_NO_SUCH_VALUE (the
//   node has no such property), CR_BUFFER_SMALL (buffer too small; *length set to the bytes
//   needed, buffer untouched).
//
// CM_Get_Parent(parent, node, flags)
//   Sets *parent to the node's parent: CR_SUCCESS. Failures: CR_INVALID_POINTER (parent null),
//   CR_INVALID_FLAG, CR_INVALID_DEVNODE (unknown node), CR_NO_SUCH_DEVNODE (the root has no
//   parent).
//
// CM_Get_Device_IDW(node, buffer, length, flags)
//   Copies the node's device instance ID, terminated, into buffer of length wide characters:
//   CR_SUCCESS. Failures: CR_INVALID_POINTER (buffer null), CR_INVALID_FLAG,
//   CR_INVALID_DEVNODE (unknown node), CR_BUFFER_SMALL (the ID and its terminator do not fit;
//   the buffer gets what fits, unterminated).
#include <windows.h>

#include <cfgmgr32.h>
#include <setupapi.h>

namespace quor::lcl {

// The USB printing interface class: what a USB printer's device node exposes.
inline constexpr GUID UsbPrintInterfaceClass = {
    0x28D78FAD, 0x5A12, 0x11D1, {0xAE, 0x5B, 0x00, 0x00, 0xF8, 0x03, 0xA8, 0xC2}};
// The printer setup class: the printer device Windows creates beneath the USB device.
inline constexpr GUID PrinterSetupClass = {
    0x4D36E979, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

class ISetupApi {
public:
    virtual HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, PCWSTR enumerator, HWND parent,
                                          DWORD flags) = 0;
    virtual BOOL SetupDiEnumDeviceInterfaces(HDEVINFO set, PSP_DEVINFO_DATA device,
                                             const GUID* interfaceClassGuid, DWORD index,
                                             PSP_DEVICE_INTERFACE_DATA interfaceData) = 0;
    virtual BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO set,
                                                  PSP_DEVICE_INTERFACE_DATA interfaceData,
                                                  PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail,
                                                  DWORD detailSize, PDWORD requiredSize,
                                                  PSP_DEVINFO_DATA device) = 0;
    virtual BOOL SetupDiEnumDeviceInfo(HDEVINFO set, DWORD index, PSP_DEVINFO_DATA device) = 0;
    virtual BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set) = 0;
    virtual CONFIGRET CM_Get_DevNode_Registry_PropertyW(DEVINST node, ULONG property, PULONG type,
                                                        PVOID buffer, PULONG length,
                                                        ULONG flags) = 0;
    virtual CONFIGRET CM_Get_Parent(PDEVINST parent, DEVINST node, ULONG flags) = 0;
    virtual CONFIGRET CM_Get_Device_IDW(DEVINST node, PWSTR buffer, ULONG length, ULONG flags) = 0;

protected:
    ~ISetupApi() = default;
};

// Forwards every call to Windows. One instance for the process; it keeps no state.
ISetupApi& SystemSetupApi();

} // namespace quor::lcl
