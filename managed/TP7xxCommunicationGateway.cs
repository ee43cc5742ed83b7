// The class a host application calls. A thin adapter over the native module's C entry points:
// it passes the printer name and the records through unchanged and keeps no state.
using System;
using System.Runtime.InteropServices;

namespace QUOR.Managed
{
    public class TP7xxCommunicationGateway : IDisposable
    {
        private const int StatusRecordLength = 32;
        private const int EthernetConfigurationLength = 61;

        public TP7xxCommunicationGateway()
        {
        }

        // The class owns nothing; the disposable pattern is there for hosts that expect it.
        ~TP7xxCommunicationGateway()
        {
        }

        public void Dispose()
        {
        }

        // The printer's 32-byte status record, or an empty array.
        public static byte[] GetStatus(string printerName, bool isNetworked, bool hasRollSwitching)
        {
            byte[] record = new byte[StatusRecordLength];
            int recordLength;
            ThrowOnNativeError(NativeMethods.tp7xx_get_status(
                printerName, isNetworked ? 1 : 0, hasRollSwitching ? 1 : 0, record, out recordLength));
            return VectorToArray(record, recordLength);
        }

        // The printer's 61-byte network configuration record, or an empty array.
        public static byte[] GetEthernetConfiguration(string printerName)
        {
            byte[] record = new byte[EthernetConfigurationLength];
            int recordLength;
            ThrowOnNativeError(NativeMethods.tp7xx_get_ethernet_configuration(
                printerName, record, out recordLength));
            return VectorToArray(record, recordLength);
        }

        // 0 written and confirmed, 1 not written, 2 written but never confirmed, -1 no USB
        // printer for the queue or a library error.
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
