/*
 * Passes each call straight to the Windows function of the same name, with arguments and result
 * unchanged. Callers reach the object through SystemSetupApi() and see only ISetupApi, since the
 * class itself is local to this source. Sets and buffers stay the caller's business: a set opened
 * here lasts until the caller destroys it through the same interface.
 */
#include "lcl/discovery/setup_api.h"

namespace quor::lcl {
namespace {

// Nothing but forwarding: what each call fills and answers is the system's.
class SystemSetupApiImpl final : public ISetupApi {
public:
    HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, PCWSTR enumerator, HWND parent,
                                  DWORD flags) override
    {
        // The leading :: matters in each of these methods: without it the name would find the
        // member itself, which would then call itself without end.
        return ::SetupDiGetClassDevsW(classGuid, enumerator, parent, flags);
    }
    BOOL SetupDiEnumDeviceInterfaces(HDEVINFO set, PSP_DEVINFO_DATA device,
                                     const GUID* interfaceClassGuid, DWORD index,
                                     PSP_DEVICE_INTERFACE_DATA interfaceData) override
    {
        return ::SetupDiEnumDeviceInterfaces(set, device, interfaceClassGuid, index, interfaceData);
    }
    BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA interfaceData,
                                          PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail,
                                          DWORD detailSize, PDWORD requiredSize,
                                          PSP_DEVINFO_DATA device) override
    {
        // The size query reports through the last error, so nothing that could change it may come
        // between the system call and the return.
        return ::SetupDiGetDeviceInterfaceDetailW(set, interfaceData, detail, detailSize,
                                                  requiredSize, device);
    }
    BOOL SetupDiEnumDeviceInfo(HDEVINFO set, DWORD index, PSP_DEVINFO_DATA device) override
    {
        return ::SetupDiEnumDeviceInfo(set, index, device);
    }
    BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set) override
    {
        return ::SetupDiDestroyDeviceInfoList(set);
    }
    CONFIGRET CM_Get_DevNode_Registry_PropertyW(DEVINST node, ULONG property, PULONG type,
                                                PVOID buffer, PULONG length, ULONG flags) override
    {
        return ::CM_Get_DevNode_Registry_PropertyW(node, property, type, buffer, length, flags);
    }
    CONFIGRET CM_Get_Parent(PDEVINST parent, DEVINST node, ULONG flags) override
    {
        return ::CM_Get_Parent(parent, node, flags);
    }
    CONFIGRET CM_Get_Device_IDW(DEVINST node, PWSTR buffer, ULONG length, ULONG flags) override
    {
        return ::CM_Get_Device_IDW(node, buffer, length, flags);
    }
};

} // namespace

ISetupApi& SystemSetupApi()
{
    // Built on the first call, which C++ guards against two threads arriving at once. The object
    // has no members, so threads can share it.
    static SystemSetupApiImpl instance;
    return instance;
}

} // namespace quor::lcl
