#pragma once
#include <QCoro/QCoroTask>

// Whether any network connection is up; true when the platform cannot tell.
QCoro::Task<bool> hasNetwork();
