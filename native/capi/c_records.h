#pragma once
// The library's decoded records as the C structures of tp7xx.h: numbers copied, texts as UTF-8
// in the structures' fixed arrays.
#include "lcl/firmware_version.h"
#include "lcl/nfc_tag_data.h"
#include "lcl/pbb_configuration.h"
#include "lcl/status_info.h"
#include "native/export/tp7xx.h"

#include <string>

namespace quor::capi {

// UTF-8 of text, NUL-terminated; a text too long for the array (no field of the printer's
// records is) is cut at a character boundary, never in the middle of one.
void CopyText(const std::wstring& text, char (&target)[TP7XX_TEXT_SIZE]);

tp7xx_status_info ToC(const lcl::StatusInfo& status);
tp7xx_firmware_version ToC(const lcl::FirmwareVersion& version);
tp7xx_pbb_configuration ToC(const lcl::PbbConfiguration& configuration);
tp7xx_nfc_tag_data ToC(const lcl::NfcTagData& tag);

} // namespace quor::capi
