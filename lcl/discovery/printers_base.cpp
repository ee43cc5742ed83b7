/*
 * Holds the table of supported models and looks devices up in it by vendor and product ID. The
 * yes-or-no question and the lookup that throws both go through Find, so they agree on what is
 * supported. The table is filled in the constructor and only read by the methods here.
 */
#include "lcl/discovery/printers_base.h"

#include "common/exception.h"
#include "common/log_and_throw.h"

#include <algorithm>

namespace quor::lcl {

HardwareInfo::HardwareInfo(std::wstring name, QUOR_VID vid, std::vector<QUOR_PID> pids)
    : name(std::move(name)), vid(vid), pids(std::move(pids))
{
}

PrintersBase::PrintersBase()
    : models{
          HardwareInfo(L"QUOR TagPress 720", QUOR_VID_QUOR, {QUOR_PID_TAGPRESS_720}),
          HardwareInfo(L"QUOR TagPress 720 Swift", QUOR_VID_QUOR, {QUOR_PID_TAGPRESS_720_SWIFT}),
          HardwareInfo(L"QUOR TagPress 7W", QUOR_VID_QUOR, {QUOR_PID_TAGPRESS_7W}),
      }
{
}

bool PrintersBase::IsPrinterSupported(std::uint32_t vid, std::uint32_t pid) const
{
    return Find(vid, pid) != nullptr;
}

std::vector<HardwareInfo> PrintersBase::GetSupportedPrinters() const { return models; }

HardwareInfo PrintersBase::GetPrinterHardwareInfo(std::uint32_t vid, std::uint32_t pid) const
{
    const HardwareInfo* model = Find(vid, pid);
    if (model == nullptr) {
        common::LogAndThrow(common::InvalidOperationException(
            L"printer is not supported", L"Printers::GetPrinterHardwareInfo()"));
    }
    return *model;
}

// The pointer leads into this object's own table, so callers test it or copy the row at once.
const HardwareInfo* PrintersBase::Find(std::uint32_t vid, std::uint32_t pid) const
{
    for (const auto& model : models) {
        // GetPids() returns a copy; the reference keeps that one copy alive, so begin() and end()
        // belong to the same vector.
        const auto& pids = model.GetPids();
        if (model.GetVid() == vid && std::find(pids.begin(), pids.end(), pid) != pids.end()) {
            return &model;
        }
    }
    return nullptr;
}

} // namespace quor::lcl
