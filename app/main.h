#pragma once

#include <QCoroTask>

// The application's start sequence: Firebase, notifications and the
// country state, each finished before the next; the caller then starts the
// application object.
QCoro::Task<> runStartSequence();
