#pragma once
#include "printing/raw_printer_stream.h"

#include <QString>

// One sentence a cashier understands for a failed printer connection,
// chosen by the socket's error code (Qt words a reset as "remote host
// closed", so texts are not compared).
namespace printerrors {
QString kRefused();
QString kNoRoute();
QString kReset();
QString kTimedOut();
QString kCouldNotConnect();

QString describe(const RawPrinterStream::Failure& failure);
}  // namespace printerrors
