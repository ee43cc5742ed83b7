#pragma once
// The loopback addresses of this test process. Test runs of two build trees, two clones or two
// users share the machine's loopback, and a printer's protocol port is always 9100, so a test
// listens only on addresses no other test process can be using: each process takes blocks of
// 254 addresses (127.A.B.1 to 127.A.B.254, A from 16 to 127) at random and keeps them until it
// ends. A block is held by a socket bound to its address 127.A.B.0 on port 9100 without address
// reuse: another process's bind there fails, so it passes the block over, and the system gives
// the block back when the process ends, however it ends. Nothing on disk, and in a network
// namespace of its own (bin/isolated) the blocks are that namespace's.
//
// Outside these blocks: 127.0.0.0/16 (127.0.0.1, the host name's 127.0.1.1, the benchmarks'
// fixed addresses) and 127.128.0.0 up, where the Python package's simulated printers look for
// free addresses of their own.
//
// Block 0 is taken before the first test (fakes/gtest_main.cpp, the C programs' fixture), so
// that a test that counts its open descriptors never sees it come.
#include <string>

namespace tp7xx::test {

// "127.A.B.host" in the process's block'th block (taken on first use); host from 1 to 254.
// Raises std::runtime_error when no block can be had.
std::string TestAddress(int host, int block = 0);
std::wstring WideTestAddress(int host, int block = 0);

} // namespace tp7xx::test
