#pragma once
// The exposition of thousands of printers is megabytes, made on whichever server thread's
// scrape finds the last one old. With glibc's default a freed block that large raises the
// threshold above which blocks are mapped, so the next one comes from that thread's arena and
// stays there: sixteen server threads kept sixteen expositions (4000 printers: 40 MiB before
// the scrapes, 440 MiB after a thousand). A fixed threshold maps every large block and gives it
// back when it is freed.
namespace tp7xx::exporter {

// Once, before the server's threads start.
void ReturnLargeBlocksToTheSystem();

} // namespace tp7xx::exporter
