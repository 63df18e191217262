/*
 * Defines the lcPrinting logging category, which logging rules address as "pos.printing".
 */
#include "printing/printing_log.h"

Q_LOGGING_CATEGORY(lcPrinting, "pos.printing")
