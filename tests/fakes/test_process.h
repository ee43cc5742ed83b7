#pragma once
// What every test program sets up before its first test (fakes/gtest_main.cpp), so that it
// shares nothing with the machine or with another test run but what it must: on Linux
// - a temporary folder of its own (TMPDIR, so testing::TempDir(), the private CUPS scheduler
//   and every child process it starts use it), removed when the program exits: two runs at once
//   share the machine's /tmp, and a test's fixed file names there would meet;
// - a printer lock folder of its own (TP7XX_TEST_LOCK_FOLDER), inside that one: never the
//   machine's /run/tp7xx-locks or /tmp/tp7xx-locks, whose state is the machine's, nor another
//   test program's (two may name one printer alike). The test programs without this set-up (C,
//   Python, mono) have their build tree's (tests/CMakeLists.txt).
// Both are folders for everybody (mode 1777, as /tmp), so that a test's child that acts as
// another user writes and locks there too. On Windows nothing: the temporary folder and the named
// objects belong to the Wine prefix, one per build tree.
namespace tp7xx::test {

void SetUpTestProcess();

} // namespace tp7xx::test
