#include "fakes/test_process.h"

namespace tp7xx::test {

void SetUpTestProcess() {}

} // namespace tp7xx::test
