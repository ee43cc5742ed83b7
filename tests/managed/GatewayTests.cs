// The managed gateway under mono, against the Linux native module ("gateway", run by
// gateway_harness with a private CUPS scheduler and a simulated printer) or against the stand-in
// module that raises errors on request ("faults").
using System;
using System.Reflection;
using System.Runtime.InteropServices;
using QUOR.Managed;

internal static class GatewayTests
{
    private static int passed;
    private static int failed;

    private static void Check(string name, bool condition, string detail = "")
    {
        if (condition)
        {
            ++passed;
            return;
        }
        ++failed;
        Console.WriteLine("FAILED: " + name + (detail.Length > 0 ? " (" + detail + ")" : ""));
    }

    private static void CheckEmpty(string name, byte[] result)
    {
        Check(name, result != null && result.Length == 0,
              result == null ? "null" : "length " + result.Length);
    }

    private static void CheckThrows<T>(string name, Action action, Func<T, bool> accept) where T : Exception
    {
        try
        {
            action();
            Check(name, false, "nothing thrown");
        }
        catch (T error)
        {
            Check(name, accept(error), error.GetType().Name + ": " + error.Message);
        }
        catch (Exception error)
        {
            Check(name, false, error.GetType().Name + ": " + error.Message);
        }
    }

    private static void NullConfigurationIsRefusedBeforeAnyNativeCall()
    {
        // With the stand-in module any native call would raise something else.
        CheckThrows<ArgumentNullException>("null configuration",
            () => TP7xxCommunicationGateway.SetEthernetConfiguration("echo", null),
            e => e.Message == "source parameter can't be null" && e.ParamName == "ethernetConfiguration");
    }

    private static string Setting(string name)
    {
        string value = Environment.GetEnvironmentVariable(name);
        if (string.IsNullOrEmpty(value))
        {
            throw new InvalidOperationException(name + " is not set: run these tests through gateway_harness");
        }
        return value;
    }

    private static byte[] FromHex(string hex)
    {
        byte[] bytes = new byte[hex.Length / 2];
        for (int i = 0; i < bytes.Length; ++i)
        {
            bytes[i] = Convert.ToByte(hex.Substring(2 * i, 2), 16);
        }
        return bytes;
    }

    private static bool Same(byte[] a, byte[] b)
    {
        if (a == null || b == null || a.Length != b.Length)
        {
            return false;
        }
        for (int i = 0; i < a.Length; ++i)
        {
            if (a[i] != b[i])
            {
                return false;
            }
        }
        return true;
    }

    private static void CheckRecord(string name, byte[] expected, byte[] result)
    {
        Check(name, Same(expected, result),
              result == null ? "null" : "length " + result.Length + ": " + BitConverter.ToString(result));
    }

    // Unknown names: every result the empty one.
    private static void UnknownNamesGiveTheEmptyResults()
    {
        foreach (string name in new[] { null, "", "TP7xx Office", "Drucker Büro \u2713 \U0001D11E" })
        {
            string label = name == null ? "(null)" : "'" + name + "'";
            CheckEmpty("GetStatus USB " + label, TP7xxCommunicationGateway.GetStatus(name, false, false));
            CheckEmpty("GetStatus network " + label, TP7xxCommunicationGateway.GetStatus(name, true, true));
            CheckEmpty("GetEthernetConfiguration " + label, TP7xxCommunicationGateway.GetEthernetConfiguration(name));
            Check("SetEthernetConfiguration " + label,
                  TP7xxCommunicationGateway.SetEthernetConfiguration(name, new byte[61]) == -1);
            Check("SetEthernetConfiguration empty array " + label,
                  TP7xxCommunicationGateway.SetEthernetConfiguration(name, new byte[0]) == -1);
        }
        Check("empty results are new arrays",
              !ReferenceEquals(TP7xxCommunicationGateway.GetStatus("", false, false),
                               TP7xxCommunicationGateway.GetStatus("", false, false)));
    }

    // A CUPS queue with a socket:// URI leads to the simulated printer; its record comes back
    // exactly, whatever hasRollSwitching says. The queue is not on a USB port.
    private static void NetworkQueueGivesThePrintersStatusRecord(string queue, byte[] record)
    {
        CheckRecord("GetStatus network", record, TP7xxCommunicationGateway.GetStatus(queue, true, false));
        CheckRecord("GetStatus network, roll switching", record,
                    TP7xxCommunicationGateway.GetStatus(queue, true, true));
        Check("records are new arrays",
              !ReferenceEquals(TP7xxCommunicationGateway.GetStatus(queue, true, false),
                               TP7xxCommunicationGateway.GetStatus(queue, true, false)));
        CheckEmpty("GetStatus USB of a network queue", TP7xxCommunicationGateway.GetStatus(queue, false, false));
        CheckEmpty("GetEthernetConfiguration of a network queue",
                   TP7xxCommunicationGateway.GetEthernetConfiguration(queue));
        Check("SetEthernetConfiguration of a network queue",
              TP7xxCommunicationGateway.SetEthernetConfiguration(queue, new byte[61]) == -1);
    }

    // A USB queue whose printer is not connected gives the empty results without waiting for
    // any of the protocol's pauses (3 s, 5 s, 10 s).
    private static void UsbQueueWithoutItsPrinterGivesTheEmptyResultsAtOnce(string queue)
    {
        var clock = System.Diagnostics.Stopwatch.StartNew();
        CheckEmpty("GetStatus USB of an absent printer", TP7xxCommunicationGateway.GetStatus(queue, false, false));
        CheckEmpty("GetStatus network of a USB queue", TP7xxCommunicationGateway.GetStatus(queue, true, false));
        CheckEmpty("GetEthernetConfiguration of an absent printer",
                   TP7xxCommunicationGateway.GetEthernetConfiguration(queue));
        Check("SetEthernetConfiguration of an absent printer",
              TP7xxCommunicationGateway.SetEthernetConfiguration(queue, new byte[61]) == -1);
        Check("SetEthernetConfiguration empty array of an absent printer",
              TP7xxCommunicationGateway.SetEthernetConfiguration(queue, new byte[0]) == -1);
        Check("an absent printer is told at once", clock.ElapsedMilliseconds < 2500,
              clock.ElapsedMilliseconds + " ms");
    }

    // An empty result says why, for the thread that got it: an unknown queue, a printer that
    // refuses the connection, a record of the wrong length for a queue without its printer
    // (routing comes before the length), and the log lines with the system's reason.
    private static void EmptyResultsSayWhy(string usbQueue, string refusingQueue)
    {
        var lines = new System.Collections.Generic.List<string>();
        EventHandler<TP7xxLogEventArgs> collect = (sender, e) =>
        {
            lock (lines)
            {
                lines.Add(e.Level + " " + e.Line);
            }
        };
        TP7xxCommunicationGateway.LogMessage += collect;
        try
        {
            CheckEmpty("unknown queue", TP7xxCommunicationGateway.GetStatus("TP7xx No Such Queue", true, false));
            Check("unknown queue: kind", TP7xxCommunicationGateway.LastErrorKind == TP7xxErrorKind.NotFound,
                  TP7xxCommunicationGateway.LastErrorKind.ToString());
            Check("unknown queue: text", TP7xxCommunicationGateway.LastErrorText.Contains("knows no print queue 'TP7xx No Such Queue'"),
                  TP7xxCommunicationGateway.LastErrorText);

            CheckEmpty("refused printer", TP7xxCommunicationGateway.GetStatus(refusingQueue, true, false));
            Check("refused printer: kind", TP7xxCommunicationGateway.LastErrorKind == TP7xxErrorKind.Connection,
                  TP7xxCommunicationGateway.LastErrorKind.ToString());
            Check("refused printer: text", TP7xxCommunicationGateway.LastErrorText.Contains("Connection refused"),
                  TP7xxCommunicationGateway.LastErrorText);
            bool logged;
            lock (lines)
            {
                logged = lines.Exists(line => line.StartsWith("Error ") && line.Contains("Connection refused"));
            }
            Check("refused printer: log line", logged, string.Join(" | ", lines));

            Check("wrong length, absent printer: -1",
                  TP7xxCommunicationGateway.SetEthernetConfiguration(usbQueue, new byte[10]) == -1);
            Check("wrong length, absent printer: the route's reason",
                  TP7xxCommunicationGateway.LastErrorKind == TP7xxErrorKind.NotFound &&
                      TP7xxCommunicationGateway.LastErrorText.Contains("no connected supported USB printer"),
                  TP7xxCommunicationGateway.LastErrorKind + ": " + TP7xxCommunicationGateway.LastErrorText);

            TP7xxErrorKind otherThread = TP7xxErrorKind.Internal;
            var thread = new System.Threading.Thread(() => otherThread = TP7xxCommunicationGateway.LastErrorKind);
            thread.Start();
            thread.Join();
            Check("the reason is the thread's own", otherThread == TP7xxErrorKind.None, otherThread.ToString());
        }
        finally
        {
            TP7xxCommunicationGateway.LogMessage -= collect;
        }
    }

    private static void AResultClearsTheReason(string queue, byte[] record)
    {
        TP7xxCommunicationGateway.GetStatus("", false, false);
        Check("empty name: kind", TP7xxCommunicationGateway.LastErrorKind == TP7xxErrorKind.InvalidArgument,
              TP7xxCommunicationGateway.LastErrorKind.ToString());
        CheckRecord("a record after a failure", record, TP7xxCommunicationGateway.GetStatus(queue, true, false));
        Check("a record clears the reason", TP7xxCommunicationGateway.LastErrorKind == TP7xxErrorKind.None &&
                  TP7xxCommunicationGateway.LastErrorText.Length == 0,
              TP7xxCommunicationGateway.LastErrorKind + ": " + TP7xxCommunicationGateway.LastErrorText);
    }

    // The class keeps nothing: instances, disposed or finalised, change no call's result.
    private static void InstancesHaveNoEffect(string queue, byte[] record)
    {
        Check("the gateway has no instance state",
              typeof(TP7xxCommunicationGateway).GetFields(
                  BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic).Length == 0);
        var disposedTwice = new TP7xxCommunicationGateway();
        disposedTwice.Dispose();
        disposedTwice.Dispose();
        using (var gateway = new TP7xxCommunicationGateway())
        {
            CheckRecord("GetStatus beside an instance", record, TP7xxCommunicationGateway.GetStatus(queue, true, false));
        }
        DropAnInstance();
        GC.Collect();
        GC.WaitForPendingFinalizers();
        GC.Collect();
        CheckRecord("GetStatus after instances were finalised", record,
                    TP7xxCommunicationGateway.GetStatus(queue, true, false));
    }

    private static void DropAnInstance()
    {
        new TP7xxCommunicationGateway();
    }

    private static void RunAgainstTheNativeModule()
    {
        string networkQueue = Setting("TP7XX_TEST_NETWORK_QUEUE");
        string usbQueue = Setting("TP7XX_TEST_USB_QUEUE");
        string refusingQueue = Setting("TP7XX_TEST_REFUSING_QUEUE");
        byte[] record = FromHex(Setting("TP7XX_TEST_STATUS_RECORD"));
        Check("the printer's record has 32 bytes", record.Length == 32, "length " + record.Length);

        UnknownNamesGiveTheEmptyResults();
        NetworkQueueGivesThePrintersStatusRecord(networkQueue, record);
        UsbQueueWithoutItsPrinterGivesTheEmptyResultsAtOnce(usbQueue);
        InstancesHaveNoEffect(networkQueue, record);
        NullConfigurationIsRefusedBeforeAnyNativeCall();
        EmptyResultsSayWhy(usbQueue, refusingQueue);
        AResultClearsTheReason(networkQueue, record);
    }

    private static void RunAgainstTheFaultModule()
    {
        byte[] status = TP7xxCommunicationGateway.GetStatus("record", true, false);
        Check("status record copied", status.Length == 32 && status[0] == 1 && status[1] == 0 && status[31] == 32,
              "length " + status.Length);
        byte[] configuration = TP7xxCommunicationGateway.GetEthernetConfiguration("record");
        Check("configuration record copied", configuration.Length == 61 && configuration[60] == 61,
              "length " + configuration.Length);

        byte[] written = new byte[61];
        for (int i = 0; i < written.Length; ++i)
        {
            written[i] = (byte)(i + 1);
        }
        Check("configuration reaches the native code whole",
              TP7xxCommunicationGateway.SetEthernetConfiguration("echo", written) == 61 * 62 / 2);
        Check("empty configuration reaches the native code",
              TP7xxCommunicationGateway.SetEthernetConfiguration("echo", new byte[0]) == 0);
        NullConfigurationIsRefusedBeforeAnyNativeCall();

        CheckThrows<OutOfMemoryException>("memory exhaustion",
            () => TP7xxCommunicationGateway.GetStatus("out of memory", false, false),
            e => e.Message.StartsWith("tp7xx_get_status: "));
        CheckThrows<OutOfMemoryException>("memory exhaustion while writing",
            () => TP7xxCommunicationGateway.SetEthernetConfiguration("out of memory", new byte[61]),
            e => e.Message.StartsWith("tp7xx_set_ethernet_configuration: "));
        string name = "Drucker Büro \u2713 \U0001D11E";
        CheckThrows<SEHException>("standard-library error carries the native message",
            () => TP7xxCommunicationGateway.GetStatus(name, false, false),
            e => e.Message == "tp7xx_get_status: injected failure for " + name);
        CheckThrows<SEHException>("null name reaches the native code as null",
            () => TP7xxCommunicationGateway.GetEthernetConfiguration(null),
            e => e.Message == "tp7xx_get_ethernet_configuration: injected failure for (null)");
        Check("a success after a failure",
              TP7xxCommunicationGateway.GetStatus("record", false, true)[1] == 1);
        CheckThrows<SEHException>("a native error is the thread's last error too",
            () => TP7xxCommunicationGateway.GetStatus("broken", false, false),
            e => TP7xxCommunicationGateway.LastErrorText == e.Message &&
                     TP7xxCommunicationGateway.LastErrorKind == TP7xxErrorKind.Internal);
    }

    private static int Main(string[] args)
    {
        if (args.Length == 1 && args[0] == "gateway")
        {
            RunAgainstTheNativeModule();
        }
        else if (args.Length == 1 && args[0] == "faults")
        {
            RunAgainstTheFaultModule();
        }
        else
        {
            Console.WriteLine("usage: GatewayTests.exe gateway|faults");
            return 2;
        }
        Console.WriteLine(passed + " passed, " + failed + " failed");
        return failed == 0 && passed > 0 ? 0 : 1;
    }
}
