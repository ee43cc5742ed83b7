/*
 * Joins the pieces in arrival order, for tests indifferent to write boundaries; silence gives an
 * empty result.
 */
#include "usb/usb_test_channel.h"

namespace tp7xx::test {

Bytes UsbTestChannel::TakeWritten()
{
    Bytes joined;
    for (const Bytes& piece : TakeWrittenPieces()) {
        joined.insert(joined.end(), piece.begin(), piece.end());
    }
    return joined;
}

} // namespace tp7xx::test
