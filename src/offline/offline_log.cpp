/*
 * Defines the logging category that the offline code writes to.
 */
#include "offline/offline_log.h"

Q_LOGGING_CATEGORY(lcOffline, "pos.offline")
