#pragma once
// Precompiled for look/ and the libraries above it (and the tests): the
// widget-free set of pch_core.h and the widget base class.
#include "pch_core.h"

#include <QWidget>
