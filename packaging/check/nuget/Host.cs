// A host program that calls the gateway, built against the NuGet package.
static class Host
{
    static void Main()
    {
        System.Console.WriteLine(QUOR.Managed.TP7xxCommunicationGateway.GetStatus("", false, false).Length);
    }
}
