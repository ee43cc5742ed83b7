// Prints an assembly's version and processor architecture, as the runtime reads them.
using System;
using System.Reflection;
static class AssemblyFacts
{
    static void Main(string[] args)
    {
        AssemblyName name = AssemblyName.GetAssemblyName(args[0]);
        Console.WriteLine(name.Version + " " + name.ProcessorArchitecture);
    }
}
