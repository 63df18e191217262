/*
 * Defines the logging category for session messages, under the name pos.session.
 */
#include "session/session_log.h"

Q_LOGGING_CATEGORY(lcSession, "pos.session")
