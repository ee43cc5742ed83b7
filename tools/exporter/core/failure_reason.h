#pragma once
// Which of the exporter's few reasons a failure counts under. The library's causes tell every
// fault apart (and the text says which); the reasons group them so that the series monitoring
// keeps per printer stay few and fixed.
#include "route/failure.h"
#include "tools/exporter/core/poll_outcome.h"

namespace tp7xx::exporter {

// By the failure's cause, or by its code where it names none.
Reason ReasonOf(const quor::native::Failure& failure);

} // namespace tp7xx::exporter
