#include "session/business_info.h"

QCoro::Task<> BusinessInfo::load() { co_return; }
