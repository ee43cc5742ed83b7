/*
 * Finds DescriptorLimitWords anywhere in a message, not just at its start.
 */
#include "common/descriptor_limit.h"

namespace quor::common {

bool MentionsDescriptorLimit(const std::wstring& message)
{
    return message.find(DescriptorLimitWords) != std::wstring::npos;
}

} // namespace quor::common
