#pragma once
#include "manager/manager_api.h"
#include "manager/model/manager_catalog.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <optional>

class QWidget;

// Opens the product edit dialog over the console and waits for it: the saved
// product, or nothing when it was closed without a save (or the pass code was
// refused, which also locks the console through `lockContext`).
QCoro::Task<std::optional<ManagerProduct>> openEditDialog(QWidget* context, ManagerApi::Session session,
                                                          ManagerProduct product, bool restaurant);
