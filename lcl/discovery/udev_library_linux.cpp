#include "lcl/discovery/udev_library.h"

#include "lcl/discovery/shared_library.h"

namespace quor::lcl {

std::unique_ptr<UdevLibrary> UdevLibrary::Load(const char* fileName, std::wstring& error)
{
    return LoadFunctions<UdevLibrary>(
        fileName, L"udev library",
        L"no USB printer can be listed (Debian's package libudev1 has it)", error,
        [](void* handle, UdevLibrary& library, std::wstring& missing) {
            bool complete = true;
#define TP7XX_UDEV_RESOLVE(name) complete &= ResolveFunction(handle, #name, library.name, missing);
            TP7XX_UDEV_FUNCTIONS(TP7XX_UDEV_RESOLVE)
#undef TP7XX_UDEV_RESOLVE
            return complete;
        });
}

const UdevLibrary* UdevLibrary::Get() { return LoadedOnce<UdevLibrary>::Get().library.get(); }

const std::wstring& UdevLibrary::LoadError() { return LoadedOnce<UdevLibrary>::Get().error; }

} // namespace quor::lcl
