#pragma once
// The system's device classes: the protocol's two device classes with every exchange under the
// machine-wide printer access lock, over the production transports. Everything that talks to a
// real printer names them from here (the host calls, the C API, the fleet engine, the tool); a
// program that brings a transport of its own (one that reports progress) keeps the lock by
// naming only the transport.
//
// Beside the lock, not in lcl/: the protocol knows neither the lock nor the transports it runs
// over. This is the lowest room that may know both, so every user above can reach it.
#include "common/tcp_print_device.h"
#include "common/usb_print_device.h"
#include "lcl/lock/printer_access_synchronizer.h"
#include "lcl/tp_device.h"
#include "lcl/tp_network_device.h"

namespace quor::lcl {

template <class Transport>
using SystemUsbDeviceOver = TpDevice<Transport, PrinterAccessSynchronizer>;
template <class Transport>
using SystemNetworkDeviceOver = TpNetworkDevice<Transport, PrinterAccessSynchronizer>;

using SystemUsbDevice = SystemUsbDeviceOver<common::UsbPrintDevice>;
using SystemNetworkDevice = SystemNetworkDeviceOver<common::TcpPrintDevice>;

} // namespace quor::lcl
