#include "fakes/test_addresses.h"
#include "fakes/test_process.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Before any test: neither shows up in a test that counts what the process holds.
    tp7xx::test::SetUpTestProcess();
    tp7xx::test::TestAddress(1);
    return RUN_ALL_TESTS();
}
