// The class a host application calls. A thin adapter over the native module's C entry points:
// it passes the printer name and the records through unchanged and keeps no state.
using System;
using System.Runtime.InteropServices;

namespace QUOR.Managed
{
    /// <summary>
    /// The TP7xx printer communication library for a host application: the status and network
    /// configuration of a QUOR TP7xx label printer, named by its Windows print-queue name.
    /// </summary>
    /// <remarks>
    /// Every function is static, runs on the calling thread and keeps no state between calls; an
    /// instance is never needed. Calls from several threads are safe: access to one printer is
    /// serialized across threads and processes. The native module TP7xxCommunicationNative.dll
    /// (x64) is loaded at the first call through the DLL search, normally from next to the host's
    /// executable, where the NuGet package puts it.
    /// </remarks>
    public class TP7xxCommunicationGateway : IDisposable
    {
        private const int StatusRecordLength = 32;
        private const int EthernetConfigurationLength = 61;

        /// <summary>Creates an instance, which owns nothing; the functions are static.</summary>
        public TP7xxCommunicationGateway()
        {
        }

        /// <summary>Has no effect: the instance owns nothing. The disposable pattern is there
        /// for hosts that expect it.</summary>
        ~TP7xxCommunicationGateway()
        {
        }

        /// <summary>Has no effect: the instance owns nothing.</summary>
        public void Dispose()
        {
        }

        /// <summary>Reads the printer's 32-byte status record.</summary>
        /// <param name="printerName">The print queue's name exactly as the spooler knows it (case
        /// matters). Null is taken as the empty name.</param>
        /// <param name="isNetworked">False asks the connected USB printer that serves the queue;
        /// true asks the printer at the address of the queue's Standard TCP/IP port, on TCP port
        /// 9100.</param>
        /// <param name="hasRollSwitching">Accepted and passed on; it does not change the
        /// result.</param>
        /// <returns>A new array: the 32-byte status record as the printer sent it, or an empty
        /// array (never null) when the queue is unknown, the printer is not found on the chosen
        /// route, is busy, or the exchange failed.</returns>
        /// <exception cref="OutOfMemoryException">The native module ran out of memory.</exception>
        /// <exception cref="SEHException">An error that is not the library's own left the native
        /// module; the message describes it.</exception>
        public static byte[] GetStatus(string printerName, bool isNetworked, bool hasRollSwitching)
        {
            byte[] record = new byte[StatusRecordLength];
            int recordLength;
            ThrowOnNativeError(NativeMethods.tp7xx_get_status(
                printerName, isNetworked ? 1 : 0, hasRollSwitching ? 1 : 0, record, out recordLength));
            return VectorToArray(record, recordLength);
        }

        /// <summary>Reads the 61-byte network configuration record of a USB printer.</summary>
        /// <param name="printerName">The print queue's name exactly as the spooler knows it; the
        /// queue must be on a USB port. Null is taken as the empty name.</param>
        /// <returns>A new array: the 61-byte record as the printer sent it, or an empty array
        /// (never null) when no connected USB printer serves the queue, the printer is busy, or
        /// the exchange failed.</returns>
        /// <exception cref="OutOfMemoryException">The native module ran out of memory.</exception>
        /// <exception cref="SEHException">An error that is not the library's own left the native
        /// module; the message describes it.</exception>
        public static byte[] GetEthernetConfiguration(string printerName)
        {
            byte[] record = new byte[EthernetConfigurationLength];
            int recordLength;
            ThrowOnNativeError(NativeMethods.tp7xx_get_ethernet_configuration(
                printerName, record, out recordLength));
            return VectorToArray(record, recordLength);
        }

        /// <summary>Writes a 61-byte network configuration record to a USB printer and confirms
        /// it by reading it back.</summary>
        /// <remarks>The call blocks while the printer applies the record: at least 30 seconds when
        /// the printer never confirms it.</remarks>
        /// <param name="printerName">The print queue's name exactly as the spooler knows it; the
        /// queue must be on a USB port. Null is taken as the empty name.</param>
        /// <param name="ethernetConfiguration">The record to write, 61 bytes; it is copied before
        /// any other work.</param>
        /// <returns>0: written and confirmed by a read-back; 1: not written (the record is not 61
        /// bytes long, or the printer is not ready); 2: written but never confirmed; -1: no
        /// connected USB printer serves the queue, the queue is not on a USB port, or the exchange
        /// failed.</returns>
        /// <exception cref="ArgumentNullException"><paramref name="ethernetConfiguration"/> is
        /// null; no printer is contacted.</exception>
        /// <exception cref="OutOfMemoryException">The native module ran out of memory.</exception>
        /// <exception cref="SEHException">An error that is not the library's own left the native
        /// module; the message describes it.</exception>
        public static int SetEthernetConfiguration(string printerName, byte[] ethernetConfiguration)
        {
            byte[] configuration = ArrayToVector(ethernetConfiguration);
            int result;
            ThrowOnNativeError(NativeMethods.tp7xx_set_ethernet_configuration(
                printerName, configuration, configuration.Length, out result));
            return result;
        }

        // A new array of exactly the native result's length; never null.
        internal static byte[] VectorToArray(byte[] buffer, int length)
        {
            byte[] result = new byte[length];
            Array.Copy(buffer, result, length);
            return result;
        }

        // The caller's bytes, copied before any native work.
        internal static byte[] ArrayToVector(byte[] source)
        {
            if (source == null)
            {
                // The host sees exactly this text as the error's message.
                throw new ArgumentNullException(null, "source parameter can't be null");
            }
            byte[] copy = new byte[source.Length];
            Array.Copy(source, copy, source.Length);
            return copy;
        }

        // Errors that are not the library's own reach the host as errors of its runtime.
        private static void ThrowOnNativeError(int code)
        {
            if (code >= 0)
            {
                return;
            }
            string message = Marshal.PtrToStringUni(NativeMethods.tp7xx_native_error_message());
            if (code == NativeMethods.OutOfMemory)
            {
                throw new OutOfMemoryException(message);
            }
            throw new SEHException(message);
        }
    }

    internal static class NativeMethods
    {
        private const string NativeModule = "TP7xxCommunicationNative";

        internal const int OutOfMemory = -1;

        [DllImport(NativeModule, CharSet = CharSet.Unicode, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int tp7xx_get_status(
            [MarshalAs(UnmanagedType.LPWStr)] string printerName, int isNetworked, int hasRollSwitching,
            [Out] byte[] record, out int recordLength);

        [DllImport(NativeModule, CharSet = CharSet.Unicode, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int tp7xx_get_ethernet_configuration(
            [MarshalAs(UnmanagedType.LPWStr)] string printerName, [Out] byte[] record,
            out int recordLength);

        [DllImport(NativeModule, CharSet = CharSet.Unicode, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int tp7xx_set_ethernet_configuration(
            [MarshalAs(UnmanagedType.LPWStr)] string printerName, [In] byte[] configuration,
            int configurationLength, out int result);

        [DllImport(NativeModule, CharSet = CharSet.Unicode, CallingConvention = CallingConvention.Cdecl)]
        internal static extern IntPtr tp7xx_native_error_message();
    }
}
