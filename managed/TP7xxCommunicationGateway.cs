// The class a host application calls. A thin adapter over the native module's C entry points:
// it passes the printer name and the records through unchanged and keeps no state between
// calls, only, per thread, why the thread's last call gave no result.
using System;
using System.Runtime.InteropServices;

namespace QUOR.Managed
{
    /// <summary>What kind of failure made the calling thread's last call of
    /// <see cref="TP7xxCommunicationGateway"/> give its empty result or -1 (or 1 or 2: which of
    /// their reasons it was). The values are the native library's result codes.</summary>
    public enum TP7xxErrorKind
    {
        /// <summary>The last call gave its record, or 0.</summary>
        None = 0,
        /// <summary>An empty printer name, or a record of the wrong length (result 1).</summary>
        InvalidArgument = -1,
        /// <summary>The spooler knows no such queue, no connected USB printer serves it, or the
        /// queue's port has no address or one that does not resolve.</summary>
        NotFound = -2,
        /// <summary>Another program held the printer for more than 5 seconds.</summary>
        Busy = -3,
        /// <summary>The printer did not answer in time.</summary>
        Timeout = -4,
        /// <summary>The printer could not be reached: the connection was refused, or its device
        /// could not be opened.</summary>
        Connection = -5,
        /// <summary>A transfer failed half way: the printer closed the connection, its reply
        /// came short (the text says how many bytes came), or no read-back agreed (result
        /// 2).</summary>
        InputOutput = -6,
        /// <summary>The printer was still printing; nothing was sent (result 1).</summary>
        NotReady = -7,
        /// <summary>The queue is of a kind the call does not serve: not on a USB port (the
        /// network configuration calls), or a port the library does not speak to (a device URI
        /// of another scheme, a TCP port other than 9100).</summary>
        NotSupported = -8,
        /// <summary>Memory ran out.</summary>
        OutOfMemory = -9,
        /// <summary>The operating system refused a call (the USB enumeration, the lock).</summary>
        System = -10,
        /// <summary>Anything else; the text says what.</summary>
        Internal = -11,
        /// <summary>A reply came that is no status record (the raw record of GetStatus is
        /// handed on unchanged all the same; only decoding callers are told so).</summary>
        NotAStatusRecord = -12,
        /// <summary>The system refused access to the printer's device: the user is not in the
        /// device's group (Linux) or lacks the access right (Windows).</summary>
        AccessDenied = -13,
        /// <summary>The spooler did not answer, so whether the queue exists is not known.</summary>
        SpoolerUnavailable = -14,
    }

    /// <summary>How serious a log line of the library is.</summary>
    public enum TP7xxLogLevel
    {
        /// <summary>An error the library is about to raise (and, at the gateway, to turn into the
        /// empty result or -1).</summary>
        Error = 0,
        /// <summary>A failure the library survives, such as a handle that would not close.</summary>
        Warning = 1,
        /// <summary>An expected miss, such as a device skipped during the USB enumeration.</summary>
        Information = 2,
    }

    /// <summary>One log line of the library, for <see cref="TP7xxCommunicationGateway.LogMessage"/>.</summary>
    public class TP7xxLogEventArgs : EventArgs
    {
        /// <summary>Creates the arguments of one line.</summary>
        /// <param name="level">The line's level.</param>
        /// <param name="line">The line's text.</param>
        public TP7xxLogEventArgs(TP7xxLogLevel level, string line)
        {
            Level = level;
            Line = line;
        }

        /// <summary>The line's level.</summary>
        public TP7xxLogLevel Level { get; private set; }

        /// <summary>The line as the library logged it: the reporting function, then what
        /// failed and the system's reason, as in
        /// "TcpPrintDevice::TcpPrintDevice(): PrintDeviceConnectionException: Connection refused".</summary>
        public string Line { get; private set; }
    }

    /// <summary>
    /// The TP7xx printer communication library for a host application: the status and network
    /// configuration of a QUOR TP7xx label printer, named by its Windows print-queue name.
    /// </summary>
    /// <remarks>
    /// <para>Every function is static, runs on the calling thread and keeps no state between
    /// calls; an instance is never needed. Calls from several threads are safe: access to one
    /// printer is serialized across threads and processes. The native module
    /// TP7xxCommunicationNative.dll (x64) is loaded at the first call through the DLL search,
    /// normally from next to the host's executable, where the NuGet package puts it.</para>
    /// <para>The three calls give an empty array or -1 when they have no result, as they always
    /// have. Why is kept for the calling thread until its next call: <see cref="LastErrorKind"/>
    /// and <see cref="LastErrorText"/>. The library's log lines, with the system's reasons, come
    /// as <see cref="LogMessage"/> events.</para>
    /// <example>
    /// <code>
    /// TP7xxCommunicationGateway.LogMessage += (sender, e) => Trace.WriteLine(e.Level + ": " + e.Line);
    /// byte[] status = TP7xxCommunicationGateway.GetStatus("TP7xx Front Desk", true, false);
    /// if (status.Length == 0)
    /// {
    ///     // "NotFound: the spooler knows no print queue 'TP7xx Front Desk'", or
    ///     // "Connection: cannot connect: Connection refused", ...
    ///     Console.WriteLine(TP7xxCommunicationGateway.LastErrorKind + ": " +
    ///                       TP7xxCommunicationGateway.LastErrorText);
    /// }
    /// </code>
    /// </example>
    /// </remarks>
    public class TP7xxCommunicationGateway : IDisposable
    {
        private const int StatusRecordLength = 32;
        private const int EthernetConfigurationLength = 61;

        [ThreadStatic]
        private static TP7xxErrorKind lastErrorKind;
        [ThreadStatic]
        private static string lastErrorText;

        // Kept here for as long as the native module may call it.
        private static readonly NativeMethods.LogCallback logCallback = ForwardLogLine;
        private static EventHandler<TP7xxLogEventArgs> logMessage;
        private static readonly object logLock = new object();

        // The type initializer runs before the first call of any thread, so the native callback
        // is in place before any thread is inside the library (its list of sinks is not locked).
        static TP7xxCommunicationGateway()
        {
            try
            {
                NativeMethods.tp7xx_native_set_log_callback(logCallback);
            }
            catch (DllNotFoundException)
            {
                // The first call reports the missing module itself.
            }
            catch (EntryPointNotFoundException)
            {
                // A module without the log callback: the event stays silent.
            }
        }

        /// <summary>What kind of failure made the calling thread's last call give its empty
        /// result or -1 (or which reason a result of 1 or 2 had); <see cref="TP7xxErrorKind.None"/>
        /// after a call that gave its record or 0, and before the thread's first call.</summary>
        public static TP7xxErrorKind LastErrorKind
        {
            get { return lastErrorKind; }
        }

        /// <summary>Why the calling thread's last call gave its empty result or -1, in words:
        /// which queue, port or device, and the system's reason ("cannot connect: Connection
        /// refused"). Empty after a call that gave its record or 0.</summary>
        public static string LastErrorText
        {
            get { return lastErrorText ?? string.Empty; }
        }

        /// <summary>Raised for every log line of the library, on the thread of the call that
        /// logs it, while the call is inside the library: an error line for each error it meets
        /// (then turned into the empty result or -1), warnings for what it survives. Handlers
        /// must return quickly and must not call the gateway; an exception a handler throws is
        /// dropped.</summary>
        public static event EventHandler<TP7xxLogEventArgs> LogMessage
        {
            add
            {
                lock (logLock)
                {
                    logMessage += value;
                }
            }
            remove
            {
                lock (logLock)
                {
                    logMessage -= value;
                }
            }
        }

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
        /// route, is busy, or the exchange failed; <see cref="LastErrorKind"/> and
        /// <see cref="LastErrorText"/> then say which. The record is handed on unchanged.</returns>
        /// <exception cref="OutOfMemoryException">The native module ran out of memory.</exception>
        /// <exception cref="SEHException">An error that is not the library's own left the native
        /// module; the message describes it.</exception>
        public static byte[] GetStatus(string printerName, bool isNetworked, bool hasRollSwitching)
        {
            byte[] record = new byte[StatusRecordLength];
            int recordLength;
            Finish(NativeMethods.tp7xx_get_status(
                printerName, isNetworked ? 1 : 0, hasRollSwitching ? 1 : 0, record, out recordLength));
            return VectorToArray(record, recordLength);
        }

        /// <summary>Reads the 61-byte network configuration record of a USB printer.</summary>
        /// <param name="printerName">The print queue's name exactly as the spooler knows it; the
        /// queue must be on a USB port. Null is taken as the empty name.</param>
        /// <returns>A new array: the 61-byte record as the printer sent it, or an empty array
        /// (never null) when no connected USB printer serves the queue, the printer is busy, or
        /// the exchange failed; <see cref="LastErrorKind"/> and <see cref="LastErrorText"/> then
        /// say which.</returns>
        /// <exception cref="OutOfMemoryException">The native module ran out of memory.</exception>
        /// <exception cref="SEHException">An error that is not the library's own left the native
        /// module; the message describes it.</exception>
        public static byte[] GetEthernetConfiguration(string printerName)
        {
            byte[] record = new byte[EthernetConfigurationLength];
            int recordLength;
            Finish(NativeMethods.tp7xx_get_ethernet_configuration(
                printerName, record, out recordLength));
            return VectorToArray(record, recordLength);
        }

        /// <summary>Writes a 61-byte network configuration record to a USB printer and confirms
        /// it by reading it back.</summary>
        /// <remarks>
        /// <para>The call blocks while the printer applies the record: at least 30 seconds when
        /// the printer never confirms it.</para>
        /// <para>The cases are decided in this order, and the first that holds gives the result:
        /// a null <paramref name="ethernetConfiguration"/> raises ArgumentNullException before
        /// anything else; an empty or unknown queue name, a queue without a driver or a port, a
        /// queue that is not on a USB port, and a queue that no connected USB printer serves give
        /// -1; a printer whose access lock stays taken for 5 seconds gives -1; only then is the
        /// record's length looked at, and one other than 61 bytes gives 1 (so a record of the
        /// wrong length for a queue without its printer gives -1, not 1); a printer that is still
        /// printing gives 1; a record written but never confirmed gives 2.
        /// <see cref="LastErrorKind"/> and <see cref="LastErrorText"/> say which case it was for
        /// -1, 1 and 2.</para>
        /// </remarks>
        /// <param name="printerName">The print queue's name exactly as the spooler knows it; the
        /// queue must be on a USB port. Null is taken as the empty name.</param>
        /// <param name="ethernetConfiguration">The record to write, 61 bytes; it is copied before
        /// any other work.</param>
        /// <returns>0: written and confirmed by a read-back; 1: not written (the record is not 61
        /// bytes long, or the printer is not ready); 2: written but never confirmed; -1: no
        /// connected USB printer serves the queue, the queue is not on a USB port, or the exchange
        /// failed.</returns>
        /// <exception cref="ArgumentNullException"><paramref name="ethernetConfiguration"/> is
        /// null (ParamName "ethernetConfiguration", message "source parameter can't be null");
        /// no printer is contacted.</exception>
        /// <exception cref="OutOfMemoryException">The native module ran out of memory.</exception>
        /// <exception cref="SEHException">An error that is not the library's own left the native
        /// module; the message describes it.</exception>
        public static int SetEthernetConfiguration(string printerName, byte[] ethernetConfiguration)
        {
            byte[] configuration = ArrayToVector(ethernetConfiguration, "ethernetConfiguration");
            int result;
            Finish(NativeMethods.tp7xx_set_ethernet_configuration(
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
        internal static byte[] ArrayToVector(byte[] source, string parameterName)
        {
            if (source == null)
            {
                // The host sees exactly this text as the error's message, and the host's own
                // parameter as its ParamName.
                throw new NamedArgumentNullException(parameterName, "source parameter can't be null");
            }
            byte[] copy = new byte[source.Length];
            Array.Copy(source, copy, source.Length);
            return copy;
        }

        // Keeps the call's reason for the thread; errors that are not the library's own reach the
        // host as errors of its runtime.
        private static void Finish(int code)
        {
            if (code >= 0)
            {
                int kind;
                IntPtr text = NativeMethods.tp7xx_native_last_failure(out kind);
                lastErrorKind = (TP7xxErrorKind)kind;
                lastErrorText = text == IntPtr.Zero ? string.Empty : Marshal.PtrToStringUni(text);
                return;
            }
            string message = Marshal.PtrToStringUni(NativeMethods.tp7xx_native_error_message());
            lastErrorText = message;
            if (code == NativeMethods.OutOfMemory)
            {
                lastErrorKind = TP7xxErrorKind.OutOfMemory;
                throw new OutOfMemoryException(message);
            }
            lastErrorKind = TP7xxErrorKind.Internal;
            throw new SEHException(message);
        }

        // A native line as an event; nothing may travel back into the native code.
        private static void ForwardLogLine(int level, IntPtr line)
        {
            try
            {
                EventHandler<TP7xxLogEventArgs> handlers = logMessage;
                if (handlers != null && line != IntPtr.Zero)
                {
                    handlers(null, new TP7xxLogEventArgs((TP7xxLogLevel)level, Marshal.PtrToStringUni(line)));
                }
            }
            catch (Exception)
            {
                // A handler's failure is the host's own; the library's call goes on.
            }
        }
    }

    // An ArgumentNullException whose Message is the text alone: the runtime's own appends a line
    // with the parameter's name, and hosts compare the message the gateway has always given.
    internal sealed class NamedArgumentNullException : ArgumentNullException
    {
        private readonly string text;

        internal NamedArgumentNullException(string parameterName, string text)
            : base(parameterName, text)
        {
            this.text = text;
        }

        public override string Message
        {
            get { return text; }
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

        [DllImport(NativeModule, CharSet = CharSet.Unicode, CallingConvention = CallingConvention.Cdecl)]
        internal static extern IntPtr tp7xx_native_last_failure(out int code);

        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        internal delegate void LogCallback(int level, IntPtr line);

        [DllImport(NativeModule, CharSet = CharSet.Unicode, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int tp7xx_native_set_log_callback(LogCallback callback);
    }
}
