/*
 * Defines the logging category under which server messages can be filtered.
 */
#include "server/server_log.h"

Q_LOGGING_CATEGORY(lcServer, "pos.server")
