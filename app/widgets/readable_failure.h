#pragma once

// Screens reach the one failure mapper through here; it lives with the
// failure types so that services answering a text for the screen (the
// stock lots' summaries) use it too.
#include "services/http/readable_failure.h"
