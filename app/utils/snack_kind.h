#pragma once

// How a message to her reads. Services that hand messages to a screen name
// the kind; the snack bar draws it.
enum class SnackKind { Standard, Error, Success, Warning };
