/* Asks a network printer for its status and prints it decoded, through the C API of the TP7xx
   communication library.

     tp7xx_status ADDRESS      ADDRESS: NAME, IPv4 or [IPv6], optionally with :PORT

   Exit status 0 when the printer answered, 1 when it did not (the reason on standard error),
   2 for wrong usage. */
#include <tp7xx.h>

#include <stdio.h>

static void Show(const char* name, const char* text) { printf("%-20s %s\n", name, text); }

static void ShowNumber(const char* name, unsigned long value)
{
    printf("%-20s %lu\n", name, value);
}

int main(int argc, char** argv)
{
    tp7xx_printer* printer = NULL;
    tp7xx_status_info status;
    int result;

    if (argc != 2) {
        fprintf(stderr, "usage: %s ADDRESS\n", argv[0]);
        return 2;
    }
    result = tp7xx_open_host(argv[1], &printer);
    if (result == TP7XX_OK) {
        result = tp7xx_read_status_info(printer, &status);
    }
    /* Closing leaves the reason of a failure for tp7xx_last_error(). */
    tp7xx_close(printer);
    if (result != TP7XX_OK) {
        fprintf(stderr, "tp7xx_status: %s: %s\n", tp7xx_result_text(result), tp7xx_last_error());
        return 1;
    }

    Show("print state:", status.printStateText);
    Show("cutter:", status.cutterStatusText);
    Show("error:", status.errorStatusText);
    Show("media:", status.mediaStatusText);
    Show("text (bytes 11-21):", status.text11to21);
    Show("charging adapter:", status.chargingAdapterText);
    Show("charging:", status.chargingStatusText);
    Show("battery:", status.batteryStatusText);
    Show("battery health:", status.batteryHealthText);
    ShowNumber("value (bytes 1-4):", status.value1to4);
    ShowNumber("value (bytes 5-6):", status.value5to6);
    ShowNumber("value (byte 9):", status.value9);
    ShowNumber("value (bytes 23-26):", status.value23to26);
    ShowNumber("value (bytes 27-28):", status.value27to28);
    ShowNumber("value (byte 31):", status.value31);
    return 0;
}
