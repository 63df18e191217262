#pragma once
#include <QCoro/QCoroTask>

// The shop's business details printed in receipt headers.
class BusinessInfo {
public:
    static QCoro::Task<> load();
};
