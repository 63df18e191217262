#pragma once
#include "core/json.h"
#include "manager/manager_api.h"
#include "manager/model/manager_catalog.h"

#include <QCoro/QCoroTask>

class QWidget;

// Opens the add-ons dialog of one product over the console and waits for it:
// true only after a successful save; false for every other way it closes.
QCoro::Task<bool> showAddonsDialog(QWidget* context, ManagerApi::Session session, ManagerProduct product,
                                   Json rawMaterials);
