#include "pipeline/DrawEvent.h"

// The event type must be one no other part of the toolkit hands out.
static_assert(DrawEvent::kType == 1001, "draw events are of type 1001");
