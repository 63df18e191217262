#pragma once
// Precompiled per library below look/: the headers nearly every file
// includes. No widget header: those libraries may not use widgets.
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QDebug>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
