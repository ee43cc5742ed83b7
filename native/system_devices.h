#pragma once
// The system's device classes: the protocol's two device classes with every exchange under the
// machine-wide printer access lock, over the production transports. Everything that talks to a
// real printer names them from here; a program that brings a transport of its own (one that
// reports progress) keeps the lock by naming only the transport.
//
// Here and not in lcl/: the protocol knows neither the lock nor the transports it runs over.
#include "common/tcp_print_device.h"
#include "common/usb_print_device.h"
#include "lcl/lock/printer_access_synchronizer.h"
#include "lcl/tp_device.h"
#include "lcl/tp_network_device.h"

namespace quor::native {

template <class Transport>
using UsbDeviceOver = lcl::TpDevice<Transport, lcl::PrinterAccessSynchronizer>;
template <class Transport>
using NetworkDeviceOver = lcl::TpNetworkDevice<Transport, lcl::PrinterAccessSynchronizer>;

using UsbDevice = UsbDeviceOver<common::UsbPrintDevice>;
using NetworkDevice = NetworkDeviceOver<common::TcpPrintDevice>;

} // namespace quor::native
