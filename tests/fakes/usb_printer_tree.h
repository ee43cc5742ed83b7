#pragma once
// The USB printers of usb_printers.umockdev beside this file, which the Linux tests that need
// USB printers see through libudev when they run under umockdev-run (tp7xx_add_udev_run in
// tests/CMakeLists.txt). Its nodes, in udev's order:
//   lp0      QUOR TagPress 720 (2E7A:0720), serial TP720A0001
//   lp1      another maker's printer (04B8:0202), serial EPS0002
//   lp2      QUOR TagPress 7W (2E7A:0707), serial TP7W0003
//   lp3      QUOR TagPress 720 Swift (2E7A:0721), no serial number
//   hiddev0  a usbmisc device of the maker that is no printer (2E7A:0720), serial TP720A0005
//   lp4      a model of the maker the library does not know (2E7A:0999), serial TP999A0006
//   lp9      a printer node with no USB device above it
#include <cstdlib>

namespace tp7xx::test::usb_tree {

// Whether libudev sees the tree: umockdev-run sets UMOCKDEV_DIR for the program it runs.
inline bool Loaded() { return std::getenv("UMOCKDEV_DIR") != nullptr; }

} // namespace tp7xx::test::usb_tree
