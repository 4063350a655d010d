#pragma once
// Heavy, stable headers compiled once for the whole library.
#include <QtCore>
#include <QtGui>
#include <QtWidgets>
#include <QtNetwork>
#include <nlohmann/json.hpp>
#include <QCoroTask>
